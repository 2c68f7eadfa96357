#include "TestServer.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>

namespace nmbl::test
{

namespace
{
    // Guards caFile, because curl handles can be made on worker threads while a test thread sets
    // or clears the file.
    std::mutex caMutex;
    // Empty means handles keep curl's default trust; otherwise, the path of the PEM file each new
    // handle is told to trust.
    std::string caFile;
}

void setTrustedCaFile (const juce::String& path)
{
    const std::scoped_lock sl (caMutex);
    caFile = path.toStdString();
}

} // namespace nmbl::test

// JUCE makes its curl handles itself. This test binary wraps curl_easy_init so
// that its handles also trust the test CA; the product links libcurl's own.
extern "C" CURL* curl_easy_init (void)
{
    using Init = CURL* (*) (void);
    // Resolved once per process: RTLD_NEXT finds the next curl_easy_init in lookup order after
    // this one, that is libcurl's, so this wrapper does not call itself.
    static const auto realInit = reinterpret_cast<Init> (dlsym (RTLD_NEXT, "curl_easy_init"));

    // If the real function cannot be found, the wrapper returns null, as curl_easy_init does when
    // it fails.
    auto* handle = realInit != nullptr ? realInit() : nullptr;

    if (handle != nullptr)
    {
        const std::scoped_lock sl (nmbl::test::caMutex);

        // Only handles made while a CA is set get it; CURLOPT_CAINFO replaces the default bundle
        // for that handle, and libcurl keeps its own copy of the string, so clearing caFile later
        // does not change handles already made.
        if (! nmbl::test::caFile.empty())
            curl_easy_setopt (handle, CURLOPT_CAINFO, nmbl::test::caFile.c_str());
    }

    return handle;
}

namespace nmbl::test
{

// Each server gets a fresh, uniquely named temp folder, so tests running one after another never
// share keys or data.
TestServer::TestServer()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nmbl-update-tests", {}, false))
{
    const auto d = dir;
    d.createDirectory();
    const auto path = [&d] (const char* name) { return d.getChildFile (name).getFullPathName(); };

    d.getChildFile ("server.ext").replaceWithText ("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                                   "basicConstraints=CA:FALSE\n"
                                                   "extendedKeyUsage=serverAuth\n");

    // The three steps run in order and stop at the first failure: a self-signed CA allowed to sign
    // certificates, a key and request for the server, then the CA's signature over that request
    // with the extensions above.
    const auto madeCerts =
        run ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", path ("ca.key"), "-out", path ("ca.pem"), "-days", "2", "-subj", "/CN=Nimbrel Test CA",
               "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign" })
        && run ({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", path ("server.key"), "-out", path ("server.csr"), "-subj", "/CN=127.0.0.1" })
        && run ({ "openssl", "x509", "-req", "-in", path ("server.csr"), "-CA", path ("ca.pem"), "-CAkey", path ("ca.key"),
                  "-CAcreateserial", "-out", path ("server.pem"), "-days", "2", "-extfile", path ("server.ext") });

    // Without certificates the server is never started and port stays 0, so isRunning() reports
    // false and the fixture's SetUp assertion stops the test.
    if (! madeCerts)
        return;

    const auto script = juce::File (NMBL_TEST_SERVER_SCRIPT).getFullPathName();

    if (! server.start (juce::StringArray { "python3", script, path ("server.pem"), path ("server.key") },
                        juce::ChildProcess::wantStdOut))
        return;

    juce::String line;

    // The script's first stdout line is its port. This reads it one byte at a time until a newline
    // or the end of output, e.g. "43817\n" gives 43817; nothing or garbage gives 0.
    for (char c = 0; server.readProcessOutput (&c, 1) == 1 && c != '\n';)
        line << c;

    port = line.trim().getIntValue();
    // The CA is trusted only once the server is up and its port is known.
    setTrustedCaFile (path ("ca.pem"));
}

TestServer::~TestServer()
{
    // Cleared first, so curl handles made from now on go back to default trust before the files
    // are deleted.
    setTrustedCaFile ({});

    if (server.isRunning())
        server.kill();

    dir.deleteRecursively();
}

// True only if the command starts, ends within 30 seconds and exits with status 0.
bool TestServer::run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
        && process.waitForProcessToFinish (30000)
        && process.getExitCode() == 0;
}

juce::String TestServer::url (const juce::String& path) const
{
    return "https://127.0.0.1:" + juce::String (port) + path;
}

juce::MemoryBlock TestServer::pattern (int size)
{
    juce::MemoryBlock block ((size_t) size);

    // Deterministic, non-repeating bytes so any misplaced or flipped byte shows in a comparison: i
    // = 1 gives 131 >> 3 = 16, and i = 8 gives 1048 >> 3 = 131.
    for (int i = 0; i < size; ++i)
        static_cast<uint8_t*> (block.getData())[i] = (uint8_t) (((i * 131) >> 3) & 0xff);

    return block;
}

} // namespace nmbl::test
