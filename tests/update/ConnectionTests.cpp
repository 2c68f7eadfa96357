/*
 * Runs Connection against a local HTTPS test server, and checks the helpers for installer files
 * and the per-user download area. The server starts once for the suite, and each test gets a fresh
 * folder under it for downloads. get reads a whole reply into memory up to a byte limit, while
 * download writes to a file that is checked against an expected size. Both report failure as a
 * readable error string and keep the HTTP status separately. The download-area tests point
 * XDG_CACHE_HOME at a throwaway folder and check permissions, links and per-product cleanup.
 */
#include "TestServer.h"
#include "update/Connection.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tollmere::update
{
namespace
{

using nmbl::test::TestServer;

class ConnectionTest : public ::testing::Test
{
protected:
    // One server serves the whole suite. SetUp asserts it is running before every test, so a
    // missing openssl or python3 fails each test with the message below.
    static void SetUpTestSuite()      { server = std::make_unique<TestServer>(); }
    static void TearDownTestSuite()   { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (server->isRunning()) << "the local HTTPS server did not start (openssl and python3 are needed)";
        // A fresh, uniquely named folder for each test, removed with its contents in TearDown.
        files = server->folder().getNonexistentChildFile ("files", {}, false);
        files.createDirectory();
    }

    void TearDown() override          { files.deleteRecursively(); }

    static juce::String url (const char* path)   { return server->url (path); }

    static std::unique_ptr<TestServer> server;
    juce::File files;
};

std::unique_ptr<TestServer> ConnectionTest::server;

TEST_F (ConnectionTest, ListReplyIsReadWholeUpToTheLimit)
{
    Connection exact;
    // A reply of exactly kManifestByteLimit bytes is accepted whole. One byte past it is refused
    // although the server answered 200, so the limit is inclusive.
    const auto got = exact.get (url ("/list/exact"), kManifestByteLimit);
    EXPECT_EQ (got.status, 200);
    EXPECT_EQ (got.error, "");
    EXPECT_EQ (got.body.getSize(), (size_t) kManifestByteLimit);

    Connection over;
    const auto tooLarge = over.get (url ("/list/over"), kManifestByteLimit);
    EXPECT_EQ (tooLarge.status, 200);
    EXPECT_EQ (tooLarge.error, "the reply was too large");
}

TEST_F (ConnectionTest, AnswersOtherThan200AreReasons)
{
    struct Case { const char* path; int status; const char* error; };

    // Any status other than 200 becomes an error that names it, a redirect included. After each
    // call the connection holds no open stream.
    const Case cases[] = {
        { "/missing", 404, "the update server answered 404" },
        { "/moved", 302, "the update server answered 302" },   // never followed
        { "/no-cache", 200, "" },                               // the list asks past caches
    };

    for (const auto& c : cases)
    {
        Connection connection;
        const auto got = connection.get (url (c.path), kManifestByteLimit);
        EXPECT_EQ (got.status, c.status) << c.path;
        EXPECT_EQ (got.error, c.error) << c.path;
        EXPECT_EQ (connection.stream, nullptr) << c.path;
    }
}

TEST_F (ConnectionTest, RequestGoesToTheExactAddress)
{
    Connection connection;
    // The fragment after # is not sent, and the %41 escape reaches the server as written, not
    // decoded.
    const auto got = connection.get (url ("/echo?v=1&x=%41#part"), kManifestByteLimit);
    ASSERT_EQ (got.error, "");
    EXPECT_EQ (got.body.toString(), "/echo?v=1&x=%41");
}

TEST_F (ConnectionTest, NoAnswerWithoutTrustOrServer)
{
    // Certificate checks stay on: without the test CA the local server is a stranger.
    nmbl::test::setTrustedCaFile ({});
    // With no trusted CA file the server's certificate fails, which shows as status 0 and the same
    // message as no server at all. The test CA is put back straight after the call, so the later
    // checks run with it.
    Connection untrusted;
    const auto got = untrusted.get (url ("/list/exact"), kManifestByteLimit);
    nmbl::test::setTrustedCaFile (server->folder().getChildFile ("ca.pem").getFullPathName());
    EXPECT_EQ (got.status, 0);
    EXPECT_EQ (got.error, "no answer from the update server (are you online?)");

    // A port nobody listens on.
    juce::StreamingSocket probe;
    // Port 0 lets the system choose a free port. Closing the listener at once leaves a port that
    // refuses connections.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto closedPort = probe.getBoundPort();
    probe.close();

    Connection refused;
    const auto none = refused.get ("https://127.0.0.1:" + juce::String (closedPort) + "/", kManifestByteLimit);
    EXPECT_EQ (none.status, 0);
    EXPECT_EQ (none.error, "no answer from the update server (are you online?)");
}

TEST_F (ConnectionTest, DownloadMustMatchTheListedSize)
{
    struct Case { const char* path; juce::int64 expected; const char* error; };

    // Each case expects 2000 bytes. A larger body is refused, a short body or one cut off at 1000
    // bytes reports how far it got, and a 404 reads as it does in get.
    const Case cases[] = {
        { "/file/2000", 2000, "" },
        { "/file/3000", 2000, "the download is larger than the update list says" },
        { "/file/1000", 2000, "the download stopped part way (1000 of 2000 bytes)" },
        { "/file/cut", 2000, "the download stopped part way (1000 of 2000 bytes)" },
        { "/missing", 2000, "the update server answered 404" },
    };

    for (const auto& c : cases)
    {
        const auto file = files.getChildFile ("installer.pkg");
        // The file starts with stale content each round, so the size check below shows what
        // download left behind.
        file.replaceWithText ("old contents");

        Connection connection;
        juce::int64 lastProgress = -1;
        const auto got = connection.download (url (c.path), file, c.expected,
                                              [&] (juce::int64 bytes) { lastProgress = bytes; return true; });

        EXPECT_EQ (got.error, c.error) << c.path;
        EXPECT_TRUE (got.body.isEmpty()) << c.path;
        EXPECT_LE (file.getSize(), c.expected) << c.path;   // the excess piece is never written

        if (got.error.isEmpty())
        {
            EXPECT_EQ (got.status, 200);
            // The last progress call reports the full byte count.
            EXPECT_EQ (lastProgress, 2000);
            juce::MemoryBlock written;
            file.loadFileAsData (written);
            EXPECT_EQ (written, TestServer::pattern (2000));
        }
    }
}

TEST_F (ConnectionTest, DownloadThatDiffersFromTheListFailsVerification)
{
    const auto file = files.getChildFile ("installer.exe");
    Connection connection;
    ASSERT_EQ (connection.download (url ("/file/2000"), file, 2000, nullptr).error, "");

    const auto data = TestServer::pattern (2000);
    const auto rightHash = juce::SHA256 (data).toHexString();
    auto other = data;
    // Flips the lowest bit of the last byte, which gives data of the same size with a different
    // hash.
    static_cast<char*> (other.getData())[1999] ^= 1;

    Installer installer;
    installer.size = 2000;
    installer.sha256 = rightHash;
    EXPECT_TRUE (installerMatches (file, installer));

    installer.sha256 = rightHash.toUpperCase();   // compared lower-cased
    EXPECT_TRUE (installerMatches (file, installer));

    installer.sha256 = juce::SHA256 (other).toHexString();
    EXPECT_FALSE (installerMatches (file, installer));

    installer.sha256 = rightHash;
    // A right hash with the wrong listed size fails, and so does a missing file.
    installer.size = 1999;
    EXPECT_FALSE (installerMatches (file, installer));

    installer.size = 2000;
    EXPECT_FALSE (installerMatches (files.getChildFile ("missing.exe"), installer));
}

TEST_F (ConnectionTest, DownloadIntoAFolderThatCanNotBeWritten)
{
    // The parent folder does not exist, so the file cannot be opened. The error names that folder,
    // and the connection keeps no stream.
    const auto file = files.getChildFile ("not-there").getChildFile ("installer.pkg");
    Connection connection;
    const auto got = connection.download (url ("/file/2000"), file, 2000, nullptr);
    EXPECT_EQ (got.error, "could not write to " + files.getChildFile ("not-there").getFullPathName());
    EXPECT_EQ (connection.stream, nullptr);
}

TEST_F (ConnectionTest, ProgressCanStopADownload)
{
    const auto file = files.getChildFile ("installer.pkg");
    Connection connection;
    // A progress callback that answers false ends the download with "cancelled" and sets the
    // connection's cancelled flag.
    const auto got = connection.download (url ("/file/200000"), file, 200000, [] (juce::int64) { return false; });
    EXPECT_EQ (got.error, "cancelled");
    EXPECT_TRUE (connection.cancelled);

    // Once cancelled, the connection stays cancelled.
    EXPECT_EQ (connection.get (url ("/file/2000"), kManifestByteLimit).error, "cancelled");
}

TEST_F (ConnectionTest, CancelEndsASlowTransferOrAStalledReplyQuickly)
{
    for (const auto* path : { "/slow", "/hang" })
    {
        Connection connection;
        Connection::Got got;
        // got is written by the worker and read only after join.
        std::thread worker ([&] { got = connection.get (url (path), 100 * kManifestByteLimit); });

        juce::Thread::sleep (700);
        const auto cancelledAt = juce::Time::getMillisecondCounterHiRes();
        // cancel is called from this thread while get blocks in the worker. The test expects the
        // worker to return within 2 seconds.
        connection.cancel();
        worker.join();
        const auto tookMs = juce::Time::getMillisecondCounterHiRes() - cancelledAt;

        EXPECT_EQ (got.error, "cancelled") << path;
        EXPECT_LT (tookMs, 2000.0) << path;
    }
}

//==============================================================================
TEST (InstallerFile, NameFollowsThePlatform)
{
    // parse's result is dereferenced directly. The cases show the leading v dropped, "01.2"
    // printed as "1.2", mac platforms getting .pkg and win-x64 getting -Setup.exe.
    const auto v = *Version::parse ("v1.2.0");
    EXPECT_EQ (installerFileName ("nimbrel", v, "mac-universal"), "nimbrel-1.2.0.pkg");
    EXPECT_EQ (installerFileName ("nimbrel", v, "win-x64"), "nimbrel-1.2.0-Setup.exe");
    EXPECT_EQ (installerFileName ("K", *Version::parse ("01.2"), "mac-arm"), "K-1.2.pkg");
}

TEST (InstallerFile, Sha256OfReadsWholeFilesAndStopsOnRequest)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nmbl-sha", {}, false);
    ASSERT_TRUE (dir.createDirectory());

    const auto abc = dir.getChildFile ("abc");
    abc.replaceWithText ("abc");
    // The expected lower-case hex digest of the three bytes "abc".
    EXPECT_EQ (sha256Of (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Longer than one read, not a multiple of the hash's block.
    const auto data = nmbl::test::TestServer::pattern (200003);
    const auto mid = dir.getChildFile ("mid");
    mid.replaceWithData (data.getData(), data.getSize());
    EXPECT_EQ (sha256Of (mid), juce::SHA256 (data).toHexString());

    // Both failures give an empty string instead of a hash.
    EXPECT_EQ (sha256Of (dir.getChildFile ("missing")), "");
    EXPECT_EQ (sha256Of (dir), "");   // a folder opens but can't be read

    // A 4 GiB file (sparse) stops within moments of the request.
    const auto huge = dir.getChildFile ("huge");
    huge.create();
    // truncate extends the empty file to 4 GiB without writing data, so hashing it would take a
    // long time unless stopped.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 4LL << 30), 0);

    std::atomic<bool> stop { false };
    // Sets the stop flag after 200 ms. sha256Of is expected to return an empty string within 1.5
    // seconds of starting.
    std::thread stopper ([&] { juce::Thread::sleep (200); stop = true; });
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (sha256Of (huge, &stop), "");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1500.0);
    stopper.join();

    dir.deleteRecursively();
}

//==============================================================================
class DownloadAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nmbl-cache", {}, false);
        // Keeps the previous value so TearDown can restore it. An unset variable reads as empty,
        // so TearDown unsets it again.
        previous = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
        ::setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previous.isEmpty())
            ::unsetenv ("XDG_CACHE_HOME");
        else
            ::setenv ("XDG_CACHE_HOME", previous.toRawUTF8(), 1);

        cache.deleteRecursively();
    }

    // Returns the permission bits only. lstat reports on a link itself rather than its target, and
    // if lstat fails the zeroed struct gives 0.
    static mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 0777;
    }

    juce::File cache;
    juce::String previous;
};

TEST_F (DownloadAreaTest, FoldersArePrivateAndCleanedPerProduct)
{
    // The area is a fixed-name folder directly under XDG_CACHE_HOME.
    EXPECT_EQ (downloadArea(), cache.getChildFile ("Tollmere Updates"));

    // Each call makes a new folder named after the product followed by a dash. Both the area and
    // the folder get mode 0700.
    const auto first = makeDownloadFolder ("nimbrel");
    const auto second = makeDownloadFolder ("nimbrel");
    const auto other = makeDownloadFolder ("other");

    EXPECT_TRUE (first.isDirectory());
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), downloadArea());
    EXPECT_TRUE (first.getFileName().startsWith ("nimbrel-"));
    EXPECT_EQ (modeOf (downloadArea()), 0700u);
    EXPECT_EQ (modeOf (first), 0700u);

    first.getChildFile ("nimbrel-1.2.0.pkg").replaceWithText ("x");
    // Removes every nimbrel folder in the area, with its contents, and leaves other products'
    // folders.
    cleanDownloadArea ("nimbrel");

    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (other.isDirectory());
}

TEST_F (DownloadAreaTest, AnAreaThatIsALinkOrNotOursIsNotUsed)
{
    const auto elsewhere = cache.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // The area's path becomes a symbolic link to another folder, which holds a folder named like
    // one of nimbrel's.
    ASSERT_TRUE (elsewhere.createSymbolicLink (downloadArea(), true));

    const auto decoy = elsewhere.getChildFile ("nimbrel-keep");
    decoy.createDirectory();

    // A linked area is not private. Cleaning leaves the decoy, and makeDownloadFolder returns a
    // path it did not create, as the single folder left in elsewhere shows.
    EXPECT_FALSE (downloadAreaIsPrivate());
    cleanDownloadArea ("nimbrel");
    EXPECT_TRUE (decoy.isDirectory());

    const auto folder = makeDownloadFolder ("nimbrel");
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (elsewhere.findChildFiles (juce::File::findDirectories, false).size(), 1);

    // Only root can hand the area to another owner. A folder owned by someone else is not private
    // and gets no download folder.
    if (::geteuid() == 0)
    {
        downloadArea().deleteFile();
        ASSERT_TRUE (downloadArea().createDirectory());
        ASSERT_EQ (::chown (downloadArea().getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_FALSE (downloadAreaIsPrivate());
        EXPECT_FALSE (makeDownloadFolder ("nimbrel").exists());
    }
}

TEST_F (DownloadAreaTest, AreaMadeWideOpenIsTightenedAgain)
{
    // The area does not exist before this call. The chmod that follows acts on it, so the check
    // leaves it created.
    ASSERT_TRUE (downloadAreaIsPrivate());
    ::chmod (downloadArea().getFullPathName().toRawUTF8(), 0777);
    // Checking again narrows the wide-open mode back to 0700 and still answers private.
    EXPECT_TRUE (downloadAreaIsPrivate());
    EXPECT_EQ (modeOf (downloadArea()), 0700u);
}

} // namespace
} // namespace tollmere::update
