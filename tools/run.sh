#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, installs the VST3 bundle into
# ~/.vst3 and starts the Standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
# Not test.sh's folder: its settings differ, and one folder would be rebuilt
# whole each time the other script ran.
build=${NIMBREL_RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_TESTS=OFF -DNIMBREL_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target Nimbrel_VST3 Nimbrel_Standalone

artefacts="$build/plugin/Nimbrel_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Nimbrel Shimmer Reverb Effect.vst3"
cp -R "$artefacts/VST3/Nimbrel Shimmer Reverb Effect.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Nimbrel Shimmer Reverb Effect.vst3"
exec "$artefacts/Standalone/Nimbrel Shimmer Reverb Effect"
