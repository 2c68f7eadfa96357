#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace nmbl::test
{

/** A local HTTPS server (https_server.py) with a certificate from a test CA
    made for this run. The test process trusts that CA; nothing else does. */
class TestServer
{
public:
    TestServer();
    ~TestServer();

    bool isRunning() const                       { return port > 0; }
    juce::String url (const juce::String& path) const;
    juce::File folder() const                    { return dir; }

    /** Bytes that the server's /file/N routes send. */
    static juce::MemoryBlock pattern (int size);

private:
    bool run (const juce::StringArray& command);

    juce::File dir;
    juce::ChildProcess server;
    int port = 0;
};

/** The CA file that curl handles of this process trust; empty for the system's. */
void setTrustedCaFile (const juce::String& path);

} // namespace nmbl::test
