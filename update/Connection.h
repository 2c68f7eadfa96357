#pragma once

#include "update/Manifest.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tollmere::update
{

/** One HTTPS request at a time that another thread can cancel. */
class Connection
{
public:
    /** The outcome of a request. */
    struct Got
    {
        int status = 0;                 // 0 when no answer came
        juce::MemoryBlock body;         // filled by get only
        juce::String error;             // lower-case reason, empty on success
    };

    Connection() = default;
    ~Connection();

    /** Sends a GET and returns true when a 200 reply is ready to read. */
    bool open (const juce::String& address, const juce::String& headers, Got& got);

    /** The whole reply, refused when it holds more than limit bytes. */
    Got get (const juce::String& address, int limit);

    /** Streams the reply into file; progress gets the bytes written so far and
        returns false to stop. */
    Got download (const juce::String& address, const juce::File& file, juce::int64 expectedSize,
                  std::function<bool (juce::int64)> progress);

    /** Marks the connection cancelled for good and cancels a blocking connect or read. */
    void cancel();

    juce::CriticalSection lock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::atomic<bool> cancelled { false };

private:
    void dropStream();

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

/** The list's size limit: 1 MiB. */
inline constexpr int kManifestByteLimit = 1048576;

/** The folder that holds every download: private to this user. On Linux it
    lies in the user's cache folder, since the temporary folder is shared. */
juce::File downloadArea();

/** True when the download area exists, is a real folder (not a link) and
    belongs to this user alone. */
bool downloadAreaIsPrivate();

/** Deletes the earlier download folders of this product key. */
void cleanDownloadArea (const juce::String& productKey);

/** A new, empty folder for one download. When the download area can't be
    made safely the folder is not created, so writing into it fails. */
juce::File makeDownloadFolder (const juce::String& productKey);

/** The installer's file name: key-1.2.0.pkg on macOS, key-1.2.0-Setup.exe elsewhere. */
juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platformKey);

/** The file's SHA-256 as 64 lower-case hex digits; empty when the file can't
    be read to its end, or when stop is set while it is read. */
juce::String sha256Of (const juce::File& file, const std::atomic<bool>* stop = nullptr);

/** True when the file exists, has the installer's size and its SHA-256. */
bool installerMatches (const juce::File& file, const Installer& installer, const std::atomic<bool>* stop = nullptr);

} // namespace tollmere::update
