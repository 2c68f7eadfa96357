#include "TestServer.h"
#include "update/UpdateCard.h"
#include "update/UpdateChecker.h"

#include <juce_cryptography/juce_cryptography.h>

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <mutex>

//==============================================================================
// The address rule allows https on port 443 only, and the test server listens
// on a port of its own. Every curl handle of this binary is sent from
// 127.0.0.1:443 to the server, so the checker's real addresses pass the rule.
namespace
{
    // Guards connectTo, because transfers are added to multi handles on worker threads while the
    // test thread sets or clears the routing.
    std::mutex connectToMutex;
    curl_slist* connectTo = nullptr;

    void routePort443To (int port)
    {
        const std::scoped_lock sl (connectToMutex);
        curl_slist_free_all (connectTo);
        connectTo = port > 0 ? curl_slist_append (nullptr, ("127.0.0.1:443:127.0.0.1:" + std::to_string (port)).c_str()) : nullptr;
    }
}

// Applied when a handle joins a multi handle, just before its transfer runs, so every transfer in
// this binary is routed while a fixture is active.
extern "C" CURLMcode curl_multi_add_handle (CURLM* multi, CURL* easy)
{
    using Add = CURLMcode (*) (CURLM*, CURL*);
    // Resolved once through RTLD_NEXT, so this calls libcurl's curl_multi_add_handle and not
    // itself.
    static const auto realAdd = reinterpret_cast<Add> (dlsym (RTLD_NEXT, "curl_multi_add_handle"));

    {
        const std::scoped_lock sl (connectToMutex);

        if (connectTo != nullptr)
            curl_easy_setopt (easy, CURLOPT_CONNECT_TO, connectTo);
    }

    // If libcurl's function cannot be found, the add fails with CURLM_INTERNAL_ERROR instead of
    // calling through a null pointer.
    return realAdd != nullptr ? realAdd (multi, easy) : CURLM_INTERNAL_ERROR;
}

namespace tollmere::update
{
namespace
{

using State = UpdateChecker::State;
// A single character that card titles and progress texts end with, e.g. "Checking the download"
// followed by it.
const juce::String dots = juce::String::charToString ((juce::juce_wchar) 0x2026);
const juce::String kName = "Nimbrel Shimmer Reverb Effect";
const juce::String kPage = "https://tollmere.test/nimbrel";
const juce::String kWebsite = "https://maker.test";

/** Exposes the worker machinery so that tests can see and post to jobs. */
struct Probe final : public UpdateChecker
{
    using UpdateChecker::UpdateChecker;
    using CheckerCore::generation;
    using CheckerCore::job;
};

/** What the card shows: texts of visible parts only. */
struct Shown
{
    // Each field is a part's text if that part is visible, else empty.
    juce::String title, body, primary, secondary, notes, progress;

    bool operator== (const Shown& o) const
    {
        return title == o.title && body == o.body && primary == o.primary && secondary == o.secondary && notes == o.notes
            && progress == o.progress;
    }

    // Lets gtest print both sides when a card comparison fails.
    friend std::ostream& operator<< (std::ostream& os, const Shown& s)
    {
        return os << "{" << s.title << " | " << s.body << " | " << s.primary << " | " << s.secondary << " | " << s.notes
                  << " | " << s.progress << "}";
    }
};

// A missing or hidden overlay gives the title "(hidden)" and nothing else, so one comparison
// covers both "no card" and the texts of a shown card.
Shown shown (const UpdateChecker& c)
{
    if (c.overlay == nullptr || ! c.overlay->isVisible())
        return { "(hidden)", {}, {}, {}, {}, {} };

    const auto& o = *c.overlay;
    // Invisible parts count as empty, so a hidden button keeps no stale text in the comparison.
    const auto text = [] (const juce::Component& comp, const juce::String& t) { return comp.isVisible() ? t : juce::String(); };

    return { text (o.title, o.title.getText()),     text (o.body, o.body.getText()),
             text (o.primary, o.primary.getButtonText()), text (o.secondary, o.secondary.getButtonText()),
             text (o.notes, o.notes.getText()),     text (o.progressText, o.progressText.getText()) };
}

void pump (int ms)
{
    // Delivers posted job results and asynchronous button clicks for ms milliseconds on the test
    // thread, which acts as the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

template <typename Predicate>
bool pumpUntil (Predicate done, int timeoutMs = 15000)
{
    // The deadline is checked only between 10 ms pumps, so a wait can overrun timeoutMs by one
    // slice; the default of 15 s bounds every network step.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pump (10);
    }

    return true;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The var takes a counted reference to the new object, so it lives as long as some var holds
    // it.
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : members)
        o->setProperty (name, value);

    return juce::var (o);
}

juce::Array<juce::File> downloadFolders()
{
    // Only direct subfolders of the download area whose names match the checker's prefix; tests
    // expect none to remain after a failure or cancel.
    return downloadArea().findChildFiles (juce::File::findDirectories, false, "Nimbrel-*");
}

/** The local server, a signing key made for this run, and a parent to cover. */
class UpdateFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each fixture owns a server; if it failed to start, the test stops here rather than
        // timing out later.
        ASSERT_TRUE (server.isRunning());
        // sodium_init returns 0 on first use and 1 if already set up, both of which count as
        // success.
        ASSERT_GE (sodium_init(), 0);
        // A new signing pair for every test; the public half goes to each checker, the secret half
        // signs its lists.
        crypto_sign_keypair (publicKey.data(), secretKey);
        routePort443To (server.url ({}).fromLastOccurrenceOf (":", false, false).getIntValue());
        // The server serves this folder under /data/, which is where local() points.
        data().createDirectory();
        parent.setSize (960, 600);
        // Folders left by an earlier test would make the downloadFolders() checks fail.
        cleanDownloadArea ("Nimbrel");
    }

    void TearDown() override
    {
        // Routing is cleared before the server goes away, so later handles are not sent to its
        // closed port.
        routePort443To (0);
        cleanDownloadArea ("Nimbrel");
    }

    juce::File data() const { return server.folder().getChildFile ("data"); }

    // No port, so curl uses 443, the only port the address rule allows, and the hook above sends
    // the connection on to the server.
    static juce::String local (const juce::String& name) { return "https://127.0.0.1/data/" + name; }

    /** Writes the installer and returns what the list says of it. */
    juce::var writeInstaller (int size, const juce::String& name = "installer.bin")
    {
        const auto bytes = nmbl::test::TestServer::pattern (size);
        data().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
        // Size and SHA-256 are taken from the bytes actually written, so the entry matches the
        // file unless a test edits it afterwards.
        return object ({ { "url", local (name) }, { "size", size },
                         { "sha256", juce::SHA256 (bytes).toHexString() } });
    }

    static juce::var payload (const juce::String& version, const juce::var& platforms, const juce::String& notes = "Brighter tails.",
                              const juce::String& page = kPage)
    {
        return object ({ { "schema", 1 },
                         { "issued", "2026-12-01T10:00:00Z" },
                         { "allowed_hosts", juce::Array<juce::var> { "127.0.0.1" } },
                         { "products", object ({ { "Nimbrel", object ({ { "name", kName },
                                                                         { "version", version },
                                                                         { "notes", notes },
                                                                         { "page", page },
                                                                         { "platforms", platforms } }) } }) } });
    }

    // The signature covers the format string, a newline, then the exact UTF-8 body. The envelope
    // carries that body base64-encoded so the checker sees the same bytes. The key parameter lets
    // a test sign with a pair the checker does not know.
    juce::String signedList (const juce::var& content, const unsigned char* key) const
    {
        const auto text = juce::JSON::toString (content, true);
        const juce::MemoryBlock body (text.toRawUTF8(), text.getNumBytesAsUTF8());
        juce::MemoryBlock message (kManifestFormat, std::strlen (kManifestFormat));
        message.append ("\n", 1);
        message.append (body.getData(), body.getSize());

        unsigned char signature[crypto_sign_BYTES];
        // Detached, so the signature travels in its own field, separate from the payload.
        crypto_sign_detached (signature, nullptr, static_cast<const unsigned char*> (message.getData()), message.getSize(), key);

        return "{\"format\": \"" + juce::String (kManifestFormat) + "\", \"payload\": \""
             + juce::Base64::toBase64 (body.getData(), body.getSize()) + "\", \"signature\": \""
             + juce::Base64::toBase64 (signature, sizeof (signature)) + "\"}";
    }

    void writeList (const juce::var& content) const
    {
        data().getChildFile ("list.json").replaceWithText (signedList (content, secretKey));
    }

    // Defaults give a linux-x64 build of 1.0.0 with an unknown OS version reading the fixture's
    // list. The open callback records every request and answers with openerAnswers.
    std::unique_ptr<Probe> makeChecker (const juce::String& version = "1.0.0", const juce::String& platformKey = "linux-x64",
                                        std::optional<Version> os = std::nullopt, const juce::String& listAddress = local ("list.json"))
    {
        UpdateChecker::Settings s;
        s.listAddress = listAddress;
        s.publicKey = publicKey;
        s.platformKey = platformKey;
        s.osVersion = [os] { return os; };
        s.websiteAddress = kWebsite;
        s.open = [this] (const juce::String& what) { opened.add (what); return openerAnswers; };
        return std::make_unique<Probe> ("Nimbrel", version, parent, nullptr, s);
    }

    /** Runs a check to its card. */
    static void check (UpdateChecker& c)
    {
        // The checker must be checking right after checkNow returns. An ASSERT here only leaves
        // this helper, so callers check the state again themselves.
        c.checkNow();
        ASSERT_EQ (c.state, State::checking);
        ASSERT_TRUE (pumpUntil ([&c] { return c.state != State::checking; }));
    }

    /** A check that offers a good installer, then its download to the ready card. */
    void downloadToReady (UpdateChecker& c, int size = 2000)
    {
        writeList (payload ("1.2.0", object ({ { "linux-x64", writeInstaller (size) } })));
        check (c);
        ASSERT_EQ (c.state, State::updateAvailable);
        c.primaryClicked();
        // Download and verification both run before the ready card. Streaming the card body on
        // failure shows the reason the download stopped.
        ASSERT_TRUE (pumpUntil ([&c] { return c.state != State::downloading && c.state != State::verifying; }));
        ASSERT_EQ (c.state, State::readyToInstall) << c.cardBody;
    }

    // gtest makes a new fixture per test, so each test has its own server, CA, port and data
    // folder.
    const nmbl::test::TestServer server;
    PublicKey publicKey {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] {};
    juce::Component parent;
    juce::StringArray opened;
    // Tests set this to false to make the system opener refuse after the download has finished.
    bool openerAnswers = true;
};

//==============================================================================
TEST_F (UpdateFlow, CheckOutcomesShowTheirCards)
{
    // Every call rewrites the same installer file and returns a fresh entry for it.
    const auto linux = [this] { return object ({ { "linux-x64", writeInstaller (2000) } }); };
    auto macOld = object ({ { "mac-universal", writeInstaller (2000) } });
    // The only macOS entry needs at least 11.0, which the three OS cases compare against.
    macOld.getDynamicObject()->getProperty ("mac-universal").getDynamicObject()->setProperty ("min_os", "11.0");

    struct Case
    {
        const char* what;
        juce::var list;
        juce::String version, platformKey;
        std::optional<Version> os;
        int state;
        Shown card;
    };

    // A valid signed list that names only another product, so the checker finds no entry for its
    // own.
    const auto otherProduct = object ({ { "schema", 1 }, { "allowed_hosts", juce::Array<juce::var> { "127.0.0.1" } },
                                        { "products", object ({ { "Other", object ({ { "name", "Other" }, { "version", "9" },
                                                                                      { "platforms", object ({}) } }) } }) } });

    // Versions are compared as numbers, not text: "v1.2" shows as 1.2 and is newer than 1.0.0,
    // "1.0" equals 1.0.0, and a build of "v2.0" is newer than 1.2.0. An unknown OS version never
    // blocks an update, and a missing platform entry names that platform's OS in the card.
    const Case cases[] = {
        { "newer", payload ("1.2.0", linux()), "1.0.0", "linux-x64", {}, State::updateAvailable,
          { "Version 1.2.0 is available", "You have 1.0.0. What's new:", "Download and install", "Later", "Brighter tails.", "" } },
        { "newer, no notes", payload ("v1.2", linux(), ""), "1.0.0", "linux-x64", {}, State::updateAvailable,
          { "Version 1.2 is available", "You have 1.0.0. What's new:", "Download and install", "Later", "(No release notes.)", "" } },
        { "same version", payload ("1.0", linux()), "1.0.0", "linux-x64", {}, State::upToDate,
          { "You're up to date (1.0.0)", "There is no newer version of " + kName + ".", "OK", "", "", "" } },
        { "running newer", payload ("1.2.0", linux()), "v2.0", "linux-x64", {}, State::upToDate,
          { "You're up to date (v2.0)", "There is no newer version of " + kName + ".", "OK", "", "", "" } },
        { "not listed", otherProduct, "1.0.0", "linux-x64", {}, State::upToDate,
          { "You're up to date (1.0.0)", "There is no newer version of this plug-in.", "OK", "", "", "" } },
        { "no installer, Linux", payload ("1.2.0", macOld), "1.0.0", "linux-x64", {}, State::failed,
          { "Version 1.2.0 is available", "There is no installer for Linux in this update yet. Please get it from the download page.",
            "Open download page", "Close", "", "" } },
        { "no installer, Windows", payload ("1.2.0", linux()), "1.0.0", "win-x64", {}, State::failed,
          { "Version 1.2.0 is available", "There is no installer for Windows in this update yet. Please get it from the download page.",
            "Open download page", "Close", "", "" } },
        { "no installer, macOS", payload ("1.2.0", linux()), "1.0.0", "mac-universal", {}, State::failed,
          { "Version 1.2.0 is available", "There is no installer for macOS in this update yet. Please get it from the download page.",
            "Open download page", "Close", "", "" } },
        { "OS too old", payload ("1.2.0", macOld), "1.0.0", "mac-universal", Version::parse ("10.15"), State::failed,
          { "Version 1.2.0 needs a newer macOS", "It needs macOS 11.0 or later, and this computer has 10.15. The version you have keeps working.",
            "Open download page", "Close", "", "" } },
        { "OS unknown", payload ("1.2.0", macOld), "1.0.0", "mac-universal", {}, State::updateAvailable,
          { "Version 1.2.0 is available", "You have 1.0.0. What's new:", "Download and install", "Later", "Brighter tails.", "" } },
        { "OS new enough", payload ("1.2.0", macOld), "1.0.0", "mac-universal", Version::parse ("14.1"), State::updateAvailable,
          { "Version 1.2.0 is available", "You have 1.0.0. What's new:", "Download and install", "Later", "Brighter tails.", "" } },
    };

    for (const auto& c : cases)
    {
        // Each case rewrites list.json before its checker is made, so every check reads that
        // case's list.
        writeList (c.list);
        const auto checker = makeChecker (c.version, c.platformKey, c.os);
        check (*checker);
        EXPECT_EQ (checker->state, c.state) << c.what;
        EXPECT_EQ (shown (*checker), c.card) << c.what;
    }
}

TEST_F (UpdateFlow, ListFailuresGiveTheirReasons)
{
    // Errors reaching the list give this card; refused shows one for a list that was fetched but
    // failed verification.
    const auto notFetched = [] (const juce::String& reason)
    {
        return Shown { "Couldn't check for updates", "No answer from the update server (" + reason + "). Check your internet connection "
                       "and try again, or get the latest version from the download page.", "Open download page", "Close", "", "" };
    };

    const auto refused = [] (const juce::String& reason)
    {
        return Shown { "Couldn't check for updates", "The update information could not be verified (" + reason + "), so nothing was "
                       "downloaded. Please get the latest version from the download page.", "Open download page", "Close", "", "" };
    };

    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair (otherPublic, otherSecret);
    // Signed with a pair the checker does not know, so only the signature check can reject it.
    data().getChildFile ("foreign.json").replaceWithText (signedList (payload ("1.2.0", object ({})), otherSecret));
    data().getChildFile ("broken.json").replaceWithText ("{ not json");

    // The two /list routes come from the server script. By the cards expected, one reply is
    // rejected for its size and the other is fetched in full but is no manifest.
    const struct
    {
        juce::String address;
        Shown card;
    } cases[] = {
        { local ("absent.json"),                 notFetched ("the update server answered 404") },
        { "https://127.0.0.1/list/over",         notFetched ("the reply was too large") },
        { server.url ("/data/list.json"),        notFetched ("the update address is not https") },   // fetched, but port 4xxxx
        { "http://127.0.0.1/data/list.json",     notFetched ("the update address is not https") },
        { local ("broken.json"),                 refused ("not a Tollmere update manifest") },
        { "https://127.0.0.1/list/exact",        refused ("not a Tollmere update manifest") },
        { local ("foreign.json"),                refused ("the update list's signature does not verify") },
    };

    // list.json must exist so the address with an explicit port is rejected by the rule and not by
    // a 404.
    writeList (payload ("1.2.0", object ({})));

    for (const auto& c : cases)
    {
        const auto checker = makeChecker ("1.0.0", "linux-x64", {}, c.address);
        check (*checker);
        EXPECT_EQ (checker->state, State::failed) << c.address;
        EXPECT_EQ (shown (*checker), c.card) << c.address;
    }
}

TEST_F (UpdateFlow, AVersionThatIsNotANumberIsRefusedWithoutARequest)
{
    for (const auto* version : { "", "1.0.0-beta" })
    {
        // The /hang address would never answer, so any request made would show up as a check that
        // does not end.
        const auto checker = makeChecker (version, "linux-x64", {}, "https://127.0.0.1/hang");
        checker->checkNow();

        EXPECT_EQ (checker->state, State::failed);
        // No job and a generation of 0 show the version was rejected before any job started, and
        // the card appears within checkNow itself.
        EXPECT_EQ (checker->job, nullptr);
        EXPECT_EQ (checker->generation, 0);
        EXPECT_EQ (shown (*checker), (Shown { "Couldn't check for updates",
                                              "This build's version (" + juce::String (version) + ") is not a version number.",
                                              "Open download page", "Close", "", "" }));
    }
}

TEST_F (UpdateFlow, DownloadVerifyAndOpenTheInstaller)
{
    const auto checker = makeChecker();
    writeList (payload ("1.2.0", object ({ { "linux-x64", writeInstaller (200000) } })));
    check (*checker);
    ASSERT_EQ (checker->state, State::updateAvailable);

    checker->primaryClicked();
    EXPECT_EQ (checker->state, State::downloading);
    // Sizes are shown in units of 1,000,000 bytes with one decimal: 200000 bytes is 0.2 MB.
    EXPECT_EQ (shown (*checker), (Shown { "Downloading " + kName + " 1.2.0" + dots, "You can keep working while it downloads.",
                                          "", "Cancel", "", "0.0 of 0.2 MB" }));

    ASSERT_TRUE (pumpUntil ([&] { return checker->state == State::readyToInstall; }));
    EXPECT_EQ (checker->bytesDone, 200000);
    EXPECT_DOUBLE_EQ (checker->progress, 1.0);
    EXPECT_EQ (shown (*checker), (Shown { "Close your DAW to finish",
                                          "The installer opens next. Save your session and quit your DAW (and any other app using " + kName
                                              + ") before you click Install -- a plug-in that is in use cannot be replaced.",
                                          "Open the installer", "Later", "", "" }));

    // The verified installer lies, by its product's name, in a fresh folder of the private download area.
    const auto file = checker->installerFile;
    // The name comes from the product id and the new version.
    EXPECT_EQ (file.getFileName(), "Nimbrel-1.2.0-Setup.exe");
    EXPECT_TRUE (file.getParentDirectory().isAChildOf (downloadArea()));
    juce::MemoryBlock written;
    EXPECT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, nmbl::test::TestServer::pattern (200000));

    // A second click checks the file on disk again before anything is opened.
    checker->primaryClicked();
    EXPECT_EQ (checker->state, State::verifying);
    EXPECT_EQ (shown (*checker), (Shown { "Checking the download" + dots, "Making sure it is exactly the signed release.", "", "",
                                          "", "Checking size and checksum" + dots }));
    // While verifying, the bar has no fraction and no text.
    EXPECT_EQ (checker->overlay->bar.progress, -1.0);
    EXPECT_EQ (checker->overlay->bar.text(), "");

    ASSERT_TRUE (pumpUntil ([&] { return checker->state != State::verifying; }));
    EXPECT_EQ (checker->state, State::installerOpen);
    EXPECT_EQ (shown (*checker), (Shown { "The installer is open",
                                          "Save your work, close your DAW, then follow the installer's steps. " + kName
                                              + " 1.2.0 is ready the next time you open your DAW.",
                                          "OK", "", "", "" }));
    // On Linux the folder holding the installer is opened, not the file.
    EXPECT_EQ (opened, juce::StringArray (file.getParentDirectory().getFullPathName()));

    checker->primaryClicked();
    EXPECT_EQ (checker->state, State::hidden);
    EXPECT_EQ (shown (*checker).title, "(hidden)");
}

TEST_F (UpdateFlow, AnInstallerTheSystemWillNotOpenStaysOnDiskAndItsPathIsShown)
{
    const auto checker = makeChecker();
    downloadToReady (*checker);
    // Set only after the download, so only the open step fails.
    openerAnswers = false;

    checker->primaryClicked();
    ASSERT_TRUE (pumpUntil ([&] { return checker->state != State::verifying; }));
    EXPECT_EQ (shown (*checker), (Shown { "The installer didn't open",
                                          "Linux would not open the installer's folder. It is saved at " + checker->installerFile.getFullPathName()
                                              + " -- you can open it from there, or get it from the download page.",
                                          "Open download page", "Close", "", "" }));
    EXPECT_TRUE (checker->installerFile.existsAsFile());
}

TEST_F (UpdateFlow, AnInstallerChangedAfterItsDownloadIsDeletedAndNeverOpened)
{
    const auto checker = makeChecker();
    downloadToReady (*checker);
    const auto file = checker->installerFile;
    auto bytes = nmbl::test::TestServer::pattern (2000);
    // Flips the low bit of one byte, keeping the size, so only the checksum can catch the change.
    static_cast<char*> (bytes.getData())[1000] ^= 1;
    file.replaceWithData (bytes.getData(), bytes.getSize());

    checker->primaryClicked();
    ASSERT_TRUE (pumpUntil ([&] { return checker->state != State::verifying; }));
    EXPECT_EQ (shown (*checker), (Shown { "The download could not be verified",
                                          "It did not match the signed update information, so it was deleted and not opened. "
                                          "Try again, or get the installer from the download page.",
                                          "Open download page", "Close", "", "" }));
    // The whole folder is removed and the file forgotten, and the opener is never called.
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_EQ (checker->installerFile, juce::File());
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (UpdateFlow, DownloadFailuresDeleteTheirFolder)
{
    const auto failedDownload = [] (const juce::String& reason)
    {
        return Shown { "The download didn't finish", "The update could not be downloaded (" + reason + "). Nothing was installed. "
                       "Try again, or get the installer from the download page.", "Open download page", "Close", "", "" };
    };

    const auto notVerified = Shown { "The download could not be verified", "It did not match the signed update information, so it "
                                     "was deleted and not opened. Try again, or get the installer from the download page.",
                                     "Open download page", "Close", "", "" };

    auto wrongHash = writeInstaller (2000);
    // A well-formed 64-hex-digit checksum that does not match the file.
    wrongHash.getDynamicObject()->setProperty ("sha256", juce::String::repeatedString ("ab", 32));
    auto tooShort = writeInstaller (2000);
    // The server sends 2000 bytes while the list promises 3000, which the card reports as "2000 of
    // 3000 bytes".
    tooShort.getDynamicObject()->setProperty ("size", 3000);
    auto missing = writeInstaller (2000);
    missing.getDynamicObject()->setProperty ("url", local ("gone.bin"));

    const struct
    {
        const char* what;
        juce::var installer;
        Shown card;
    } cases[] = {
        { "hash mismatch", wrongHash, notVerified },
        { "short",         tooShort,  failedDownload ("the download stopped part way (2000 of 3000 bytes)") },
        { "missing",       missing,   failedDownload ("the update server answered 404") },
    };

    for (const auto& c : cases)
    {
        writeList (payload ("1.2.0", object ({ { "linux-x64", c.installer } })));
        const auto checker = makeChecker();
        check (*checker);
        ASSERT_EQ (checker->state, State::updateAvailable) << c.what;
        checker->primaryClicked();
        ASSERT_TRUE (pumpUntil ([&] { return checker->state == State::failed; })) << c.what;
        EXPECT_EQ (shown (*checker), c.card) << c.what;
        // Each failure leaves no download folder behind and forgets the installer file.
        EXPECT_TRUE (downloadFolders().isEmpty()) << c.what;
        EXPECT_EQ (checker->installerFile, juce::File()) << c.what;
    }
}

TEST_F (UpdateFlow, AnInstallerAddressOffTheAllowedHostsIsRefusedBeforeAnyFetch)
{
    const auto checker = makeChecker();
    Verdict verdict;
    verdict.kind = Verdict::Kind::update;
    verdict.release.name = kName;
    verdict.release.version = *Version::parse ("1.2.0");
    verdict.installer.url = local ("installer.bin");
    verdict.installer.size = 2000;
    checker->allowedHosts = juce::StringArray ("dl.tollmere.test");
    checker->checked (verdict, "linux-x64", {});
    ASSERT_EQ (checker->state, State::updateAvailable);

    checker->primaryClicked();
    ASSERT_TRUE (pumpUntil ([&] { return checker->state == State::failed; }));
    EXPECT_EQ (shown (*checker), (Shown { "Download refused", "The installer's address is not one we trust.", "Open download page", "Close", "", "" }));
    // No folder is made, so the refusal comes before any transfer starts.
    EXPECT_TRUE (downloadFolders().isEmpty());
}

TEST_F (UpdateFlow, CancelDuringADownloadDeletesItsFolderAndShowsNothing)
{
    auto slow = writeInstaller (2000);
    slow.getDynamicObject()->setProperty ("url", "https://127.0.0.1/slow");
    // 10 × 1048576 = 10485760 bytes, shown as 10.5 MB. The server's /slow route sends far less in
    // the time this test waits.
    slow.getDynamicObject()->setProperty ("size", 10 * 1048576);
    writeList (payload ("1.2.0", object ({ { "linux-x64", slow } })));

    const auto checker = makeChecker();
    check (*checker);
    checker->primaryClicked();
    // The folder is made just before the transfer starts; the reply then trickles in.
    ASSERT_TRUE (pumpUntil ([&] { return downloadFolders().size() == 1; }));
    // After 300 ms the transfer is still running and has reported less than 0.05 MB.
    pump (300);
    EXPECT_EQ (checker->state, State::downloading);
    EXPECT_EQ (shown (*checker).progress, "0.0 of 10.5 MB");

    // A click is delivered through the message loop.
    checker->overlay->secondary.triggerClick();
    // triggerClick delivers the click asynchronously, so the state changes only once the loop is
    // pumped.
    EXPECT_TRUE (pumpUntil ([&] { return checker->state == State::hidden; }));
    EXPECT_EQ (checker->job, nullptr);
    EXPECT_TRUE (downloadFolders().isEmpty());

    // A further pump shows no late result from the cancelled job shows the card again.
    pump (300);
    EXPECT_EQ (checker->state, State::hidden);
    EXPECT_FALSE (checker->overlay->isVisible());
}

TEST_F (UpdateFlow, ButtonsAndRepeatedChecks)
{
    const auto checker = makeChecker ("1.0.0", "linux-x64", {}, "https://127.0.0.1/hang");

    // A check already running only shows its card again.
    checker->checkNow();
    // The first check never ends on /hang, so its job stays alive for the rest of this block.
    const auto* firstJob = checker->job.get();
    checker->hideCard();
    // State is set back by hand so the second checkNow sees a check still running after the card
    // was hidden.
    checker->state = State::checking;
    // A check already in progress starts no second job; it shows the card again.
    checker->checkNow();
    EXPECT_EQ (checker->job.get(), firstJob);
    EXPECT_TRUE (checker->overlay->isVisible());
    EXPECT_EQ (shown (*checker), (Shown { "Checking for updates" + dots, "Asking the Tollmere update server for the latest version.",
                                          "", "Cancel", "", "" }));

    // Cancel stops the job; nothing it had in flight arrives.
    checker->overlay->secondary.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return checker->state == State::hidden; }));
    EXPECT_EQ (checker->job, nullptr);

    // "Later" in 3, "OK" in 2, "Close" in 8 hide the card.
    const auto ready = makeChecker();
    writeList (payload ("1.2.0", object ({ { "linux-x64", writeInstaller (2000) } })));
    check (*ready);
    ready->overlay->secondary.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ready->state == State::hidden; }));

    // A list whose version equals the build's gives the up-to-date card, whose only button is OK.
    writeList (payload ("1.0.0", object ({})));
    check (*ready);
    ASSERT_EQ (ready->state, State::upToDate);
    ready->overlay->primary.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ready->state == State::hidden; }));

    // Texts and state are set by hand to show the failure card without a real failure; Close only
    // hides it and opens no page.
    ready->cardTitle = "t";
    ready->cardBody = "b";
    ready->state = State::failed;
    ready->showCard();
    ready->overlay->secondary.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ready->state == State::hidden; }));
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (UpdateFlow, ACheckFromTheReadyCardForgetsTheInstallerButLeavesItsFolder)
{
    const auto checker = makeChecker();
    downloadToReady (*checker);
    const auto file = checker->installerFile;

    // A new check drops the ready installer, the release and the allowed hosts from the last list,
    // but the file stays on disk.
    checker->checkNow();
    EXPECT_EQ (checker->state, State::checking);
    EXPECT_EQ (checker->installerFile, juce::File());
    EXPECT_TRUE (checker->release.name.isEmpty());
    EXPECT_TRUE (checker->allowedHosts.isEmpty());
    EXPECT_TRUE (file.existsAsFile());

    ASSERT_TRUE (pumpUntil ([&] { return checker->state != State::checking; }));
    // The list still offers 1.2.0, so the new check ends on the offer card again.
    EXPECT_EQ (checker->state, State::updateAvailable);
}

TEST_F (UpdateFlow, DownloadPageOpensTheReleasePageOrTheMakersSite)
{
    const struct
    {
        juce::String page, expected;
    } cases[] = {
        { kPage, kPage },
        { "", kWebsite },
        { "http://tollmere.test/nimbrel", kWebsite },
        { "ftp://tollmere.test", kWebsite },
    };

    for (const auto& c : cases)
    {
        opened.clear();
        const auto checker = makeChecker();
        Verdict verdict;
        verdict.kind = Verdict::Kind::noInstaller;
        verdict.release.page = c.page;
        verdict.release.version = *Version::parse ("1.2.0");
        checker->checked (verdict, "linux-x64", {});
        ASSERT_EQ (checker->state, State::failed);

        checker->overlay->primary.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return checker->state == State::hidden; })) << c.page;
        EXPECT_EQ (opened, juce::StringArray (c.expected)) << c.page;
        EXPECT_EQ (checker->state, State::hidden);
    }
}

TEST_F (UpdateFlow, ResultsOfStoppedReplacedOrOrphanedJobsDoNothing)
{
    // Makes a result callback that sets a state and shows the card, so any result that runs shows
    // up in the state.
    const auto setState = [] (int s) { return [s] (UpdateChecker& c) { c.state = s; c.showCard(); }; };

    {
        const auto checker = makeChecker();

        // Replaced by a newer job.
        checker->startJob ([&] (Probe::Job& w) { Probe::post (w, setState (State::failed)); });
        // Waiting for the thread to exit makes sure its result has been posted before the next
        // step.
        ASSERT_TRUE (checker->job->waitForThreadToExit (5000));
        checker->startJob ([&] (Probe::Job& w) { Probe::post (w, setState (State::upToDate)); });
        ASSERT_TRUE (checker->job->waitForThreadToExit (5000));
        // Results run in the order they were posted: the stale one has had its turn.
        EXPECT_TRUE (pumpUntil ([&] { return checker->state == State::upToDate; }));

        // Stopped.
        checker->startJob ([&] (Probe::Job& w) { Probe::post (w, setState (State::failed)); });
        ASSERT_TRUE (checker->job->waitForThreadToExit (5000));
        // The failed result is already queued; stopping the job makes it do nothing when the loop
        // delivers it.
        checker->stopJob();
        pump (100);
        EXPECT_EQ (checker->state, State::upToDate);

        // Orphaned: the checker is gone before its result runs.
        checker->startJob ([&] (Probe::Job& w) { Probe::post (w, setState (State::failed)); });
        // The checker goes out of scope below with this result still queued.
        ASSERT_TRUE (checker->job->waitForThreadToExit (5000));
    }

    pump (100);
    // The orphaned result ran after its checker was gone and added no card to the parent.
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (UpdateFlow, DestroyingTheCheckerDuringADownloadStopsItAndRemovesTheCard)
{
    auto slow = writeInstaller (2000);
    slow.getDynamicObject()->setProperty ("url", "https://127.0.0.1/slow");
    slow.getDynamicObject()->setProperty ("size", 10 * 1048576);
    writeList (payload ("1.2.0", object ({ { "linux-x64", slow } })));

    auto checker = makeChecker();
    check (*checker);
    checker->primaryClicked();
    ASSERT_TRUE (pumpUntil ([&] { return downloadFolders().size() == 1; }));
    pump (300);
    EXPECT_EQ (parent.getNumChildComponents(), 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    // Destroying the checker stops the slow download within 8.5 s and removes the card at once.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 8500.0);
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    pump (300);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    // The partly written download folder is deleted too.
    EXPECT_TRUE (downloadFolders().isEmpty());
}

TEST_F (UpdateFlow, TheCardFollowsTheParentsSize)
{
    const auto checker = makeChecker();
    writeList (payload ("1.0.0", object ({})));
    check (*checker);
    // The card covers the whole parent.
    ASSERT_EQ (checker->overlay->getBounds(), parent.getLocalBounds());

    parent.setSize (1234, 777);
    EXPECT_EQ (checker->overlay->getBounds(), juce::Rectangle<int> (0, 0, 1234, 777));

    parent.setTopLeftPosition (50, 60);
    // Moving the parent does not move the card, because the card's bounds are relative to the
    // parent.
    EXPECT_EQ (checker->overlay->getBounds(), juce::Rectangle<int> (0, 0, 1234, 777));
}

//==============================================================================
TEST (SystemOpener, PassesTheAddressAsOneArgumentWithoutAShell)
{
    // A stand-in xdg-open, found first on PATH, that writes down its arguments.
    const auto folder = juce::File::createTempFile ("opener");
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("args");
    // A shell script named xdg-open that writes each argument it gets on its own line in the
    // record file.
    const auto fake = folder.getChildFile ("xdg-open");
    fake.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName() + "'; done\n", false, false, "\n");
    ASSERT_TRUE (fake.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto marker = folder.getChildFile ("ran");
    // Spaces, a semicolon, quotes and $(...) would split the address or create the marker file if
    // a shell ever read it.
    const auto address = "https://tollmere.test/a b?x=1&y=2;touch '" + marker.getFullPathName() + "' $(touch " + marker.getFullPathName() + ")";
    const auto taken = openWithSystem (address);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_TRUE (taken);

    // The opener runs on its own; wait for its whole record, not a fixed time.
    for (int i = 0; i < 1000 && ! record.loadFileAsString().endsWith ("\n"); ++i)
        juce::Thread::sleep (10);

    // Exactly one argument equal to the whole address, and no command inside it ran.
    EXPECT_EQ (record.loadFileAsString(), address + "\n");
    EXPECT_FALSE (marker.exists());
    // An empty address is refused.
    EXPECT_FALSE (openWithSystem ({}));

    folder.deleteRecursively();
}

TEST (SystemOpener, OnLinuxTheInstallersFolderIsOpened)
{
    const auto folder = juce::File::createTempFile ("installer");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Nimbrel-1.2.0-Setup.exe");
    juce::StringArray asked;
    const SystemOpener opener = [&asked] (const juce::String& what) { asked.add (what); return true; };

    // Missing file: nothing is asked of the system.
    EXPECT_EQ (launchInstaller (file, opener), "Linux would not open the installer's folder");
    EXPECT_TRUE (asked.isEmpty());

    ASSERT_TRUE (file.replaceWithText ("x"));
    // An empty string means success, and the opener gets the file's parent folder.
    EXPECT_EQ (launchInstaller (file, opener), "");
    EXPECT_EQ (asked, juce::StringArray (folder.getFullPathName()));

    // An opener that refuses gives the same message as a missing file.
    EXPECT_EQ (launchInstaller (file, [] (const juce::String&) { return false; }), "Linux would not open the installer's folder");
    folder.deleteRecursively();
}

} // namespace
} // namespace tollmere::update
