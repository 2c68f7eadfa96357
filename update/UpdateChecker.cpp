/*
 * Runs the user-started update flow as a state machine over the card: checkNow fetches and
 * verifies the signed list on a job, checked turns its verdict into a state, startDownload fetches
 * the installer and checks it against the list, and openInstaller checks the saved file again
 * before handing it to the system. Each job works from captured copies and changes the checker
 * only inside callbacks that receive it as c, handed to post. Every state change ends in showCard,
 * which creates the overlay on first use and shows it over the parent, or hides it in state
 * hidden. The button handlers pick the next step from the state, and stopJob ends a running job
 * before the card hides.
 */
#include "update/UpdateChecker.h"

#include "update/UpdateCard.h"

namespace tollmere::update
{

namespace
{
    const char* const kCouldNotCheck = "Couldn't check for updates";
    const char* const kAddressNotHttps = "the update address is not https";

    // True once the connection is cancelled or the thread is asked to exit; each job tests it
    // after every blocking step and then returns without posting anything.
    bool stopped (UpdateChecker::Job& job)
    {
        return job.connection.cancelled.load() || job.threadShouldExit();
    }
}

//==============================================================================
juce::String launchInstaller (const juce::File& installer, const SystemOpener& opener)
{
   #if JUCE_MAC
    // opener is only used on Linux; this keeps the parameter from being reported as unused on the
    // other platforms.
    juce::ignoreUnused (opener);
    juce::ChildProcess process;

    // Success only means that open was started; what the installer does afterwards is not observed
    // here.
    if (process.start (juce::StringArray { "/usr/bin/open", "-b", "com.apple.installer", installer.getFullPathName() }, 0))
        return {};

    // Each reason ends without a full stop, because reverified appends ". It is saved at …" to it.
    return "macOS would not open the installer";
   #elif JUCE_WINDOWS
    juce::ignoreUnused (opener);

    // startAsProcess is true only when the file exists and the shell's result is above 32.
    if (installer.existsAsFile() && installer.startAsProcess())
        return {};

    return "Windows would not start the installer";
   #else
    // Nothing here runs the maker's installers: show the user where it lies.
    if (installer.existsAsFile() && opener != nullptr && opener (installer.getParentDirectory().getFullPathName()))
        return {};

    return "Linux would not open the installer's folder";
   #endif
}

//==============================================================================
UpdateChecker::UpdateChecker (const juce::String& productKeyToUse, const juce::String& currentVersionText,
                              juce::Component& parentToCover, juce::LookAndFeel* lookAndFeelToUse)
    : UpdateChecker (productKeyToUse, currentVersionText, parentToCover, lookAndFeelToUse, Settings())
{
}

// The other constructor delegates here with default Settings, so both paths register the same
// listener.
UpdateChecker::UpdateChecker (const juce::String& productKeyToUse, const juce::String& currentVersionText,
                              juce::Component& parentToCover, juce::LookAndFeel* lookAndFeelToUse, Settings settingsToUse)
    : productKey (productKeyToUse),
      currentVersion (currentVersionText),
      parent (parentToCover),
      lookAndFeel (lookAndFeelToUse),
      settings (std::move (settingsToUse))
{
    weakSelf = this;
    // Needed so componentMovedOrResized can keep the card sized; the destructor removes this
    // listener again.
    parent.addComponentListener (this);
}

UpdateChecker::~UpdateChecker()
{
    // The job is stopped first, before the listener and the overlay are taken down.
    stopJob();
    parent.removeComponentListener (this);

    if (overlay != nullptr)
    {
        // The overlay leaves the parent and drops its look-and-feel pointer before the unique_ptr
        // deletes it.
        parent.removeChildComponent (overlay.get());
        overlay->setLookAndFeel (nullptr);
    }
}

juce::String UpdateChecker::osWord (const juce::String& platformKey)
{
    // The prefix match is case-sensitive, and any key that is neither "mac…" nor "linux…" reads
    // "Windows", an empty key included.
    if (platformKey.startsWith ("mac"))
        return "macOS";

    // Installers for Linux are the implementer's choice; its users must not read "Windows".
    if (platformKey.startsWith ("linux"))
        return "Linux";

    return "Windows";
}

juce::String UpdateChecker::releaseName() const
{
    // Before any check the release has no name, so the generic words stand in.
    return release.name.isNotEmpty() ? release.name : juce::String ("this plug-in");
}

// The texts stay on the checker, since state failed has no fixed texts of its own.
void UpdateChecker::fail (const juce::String& title, const juce::String& body)
{
    cardTitle = title;
    cardBody = body;
    state = failed;
    showCard();
}

// The overlay is kept, so the next showCard reuses it instead of building a new one.
void UpdateChecker::hideCard()
{
    state = hidden;

    if (overlay != nullptr)
        overlay->setVisible (false);
}

void UpdateChecker::showCard()
{
    // The overlay is built lazily on the first call, in any state, and gets the owner's
    // look-and-feel only when one was given.
    if (overlay == nullptr)
    {
        overlay = std::make_unique<Overlay> (*this);

        if (lookAndFeel != nullptr)
            overlay->setLookAndFeel (lookAndFeel);
    }

    // In state hidden the card is only made invisible; it is not added to the parent.
    if (state == hidden)
    {
        overlay->setVisible (false);
        return;
    }

    // addChildComponent runs only once, so repeated calls don't add the overlay twice.
    if (overlay->getParentComponent() != &parent)
        parent.addChildComponent (*overlay);

    // The card covers the whole parent; toFront (false) raises it over siblings without taking
    // focus, and configure runs last, on the sized and visible card.
    overlay->setBounds (parent.getLocalBounds());
    overlay->setVisible (true);
    overlay->toFront (false);
    overlay->configure();
}

void UpdateChecker::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Only a resize matters: the bounds are the parent's local bounds, which a move does not
    // change.
    if (wasResized && overlay != nullptr)
        overlay->setBounds (parent.getLocalBounds());
}

//==============================================================================
void UpdateChecker::checkNow()
{
    // A second call while a job runs only brings the card back and starts no new job.
    if (state == checking || state == downloading || state == verifying)
    {
        showCard();
        return;
    }

    // The running version is parsed before anything is cleared, so a bad build version leaves the
    // previous results in place.
    const auto running = Version::parse (currentVersion);

    if (! running.has_value())
    {
        fail (kCouldNotCheck, "This build's version (" + currentVersion + ") is not a version number.");
        return;
    }

    // Results of an earlier check are cleared, so a later download cannot use an old installer or
    // old hosts.
    release = {};
    allowedHosts.clear();
    installerFile = juce::File();

    state = checking;
    showCard();

    // The product never allows plain http, not even to this machine.
    startJob ([address = settings.listAddress, publicKey = settings.publicKey, allowLocalHttp = false,
               platformKey = settings.platformKey, osVersion = settings.osVersion != nullptr ? settings.osVersion() : std::nullopt,
               key = productKey, current = *running] (Job& worker)
    {
        // The worker reads only its captured copies; osVersion was already evaluated on the
        // calling thread when the lambda was made.
        const auto got = worker.connection.get (address, kManifestByteLimit);

        if (stopped (worker))
            return;

        auto reason = got.error;

        // Applied after the fetch: a reply from a refused address is thrown away.
        if (! urlAllowedForManifest (address, allowLocalHttp))
            reason = kAddressNotHttps;
        else if (got.status != 200 && reason.isEmpty())
            reason = "the update server answered " + juce::String (got.status);

        // Example: status 404 with no transport error gives the reason "the update server answered
        // 404".
        if (got.status != 200 || reason.isNotEmpty())
        {
            post (worker, [reason] (UpdateChecker& c)
            {
                c.fail (kCouldNotCheck, "No answer from the update server (" + reason + "). Check your internet connection and try again, "
                                        "or get the latest version from the download page.");
            });
            return;
        }

        // Only a body that openManifest accepts with the configured key reaches evaluate;
        // otherwise its message goes into the card text.
        const auto opened = openManifest (got.body, publicKey, allowLocalHttp);

        if (opened.refusal != Refusal::accepted)
        {
            post (worker, [message = opened.message] (UpdateChecker& c)
            {
                c.fail (kCouldNotCheck, "The update information could not be verified (" + message + "), so nothing was downloaded. "
                                        "Please get the latest version from the download page.");
            });
            return;
        }

        const auto verdict = evaluate (opened.manifest, key, current, platformKey, osVersion);

        // The verified list's hosts are stored on the checker and later decide whether
        // startDownload may fetch the installer's address.
        post (worker, [verdict, hosts = opened.manifest.allowedHosts, platformKey, osVersion] (UpdateChecker& c)
        {
            c.allowedHosts = hosts;
            c.checked (verdict, platformKey, osVersion);
        });
    });
}

void UpdateChecker::checked (const Verdict& verdict, const juce::String& platformKey, const std::optional<Version>& osVersion)
{
    // Release and installer are stored for every kind, so the noInstaller and needsNewerOs cards
    // can show the version and minimum OS.
    release = verdict.release;
    installer = verdict.installer;

    const auto version = release.version.toString();
    const auto os = osWord (platformKey);

    switch (verdict.kind)
    {
        case Verdict::Kind::update:
            state = updateAvailable;
            showCard();
            break;

        case Verdict::Kind::noInstaller:
            fail ("Version " + version + " is available",
                  "There is no installer for " + os + " in this update yet. Please get it from the download page.");
            break;

        case Verdict::Kind::needsNewerOs:
            // Example: minOs "12" with this computer at 11.7 reads "It needs macOS 12 or later,
            // and this computer has 11.7. The version you have keeps working."
            fail ("Version " + version + " needs a newer " + os,
                  "It needs " + os + " " + installer.minOs + " or later"
                      + (osVersion.has_value() ? ", and this computer has " + osVersion->toString() : juce::String())
                      + ". The version you have keeps working.");
            break;

        // A product missing from the list is shown as up to date, not as an error.
        case Verdict::Kind::noUpdate:
        case Verdict::Kind::productNotListed:
            state = upToDate;
            showCard();
            break;

        default:
            break;
    }
}

//==============================================================================
void UpdateChecker::startDownload()
{
    // The address check runs on the message thread before the job starts; local http is never
    // allowed for installers, and a refusal is reported from the job.
    const auto allowed = urlAllowed (installer.url, allowedHosts, false);

    // Progress is reset so the bar starts from zero on a retried download.
    progress = 0.0;
    bytesDone = 0;
    state = downloading;
    showCard();

    startJob ([chosen = installer, key = productKey, version = release.version, platformKey = settings.platformKey, allowed] (Job& worker)
    {
        if (! allowed)
        {
            post (worker, [] (UpdateChecker& c) { c.fail ("Download refused", "The installer's address is not one we trust."); });
            return;
        }

        cleanDownloadArea (key);
        const auto folder = makeDownloadFolder (key);
        const auto file = folder.getChildFile (installerFileName (key, version, platformKey));

        // The progress callback stores bytes and fraction on the checker and redraws the bar only
        // while an overlay exists.
        const auto got = worker.connection.download (chosen.url, file, chosen.size,
                                                  progressReporter (worker, chosen.size, [] (UpdateChecker& c, juce::int64 bytes, double fraction)
                                                  {
                                                      c.bytesDone = bytes;
                                                      c.progress = fraction;

                                                      if (c.overlay != nullptr)
                                                          c.overlay->refreshProgress();
                                                  }));

        // A stopped download deletes its folder, so no partial file is left behind.
        if (stopped (worker))
        {
            folder.deleteRecursively();
            return;
        }

        if (got.status != 200 || got.error.isNotEmpty())
        {
            folder.deleteRecursively();
            // A transport error is preferred over the status code as the reason.
            const auto reason = got.error.isNotEmpty() ? got.error : "the update server answered " + juce::String (got.status);

            post (worker, [reason] (UpdateChecker& c)
            {
                c.fail ("The download didn't finish", "The update could not be downloaded (" + reason + "). Nothing was installed. "
                                                      "Try again, or get the installer from the download page.");
            });
            return;
        }

        // The card moves to verifying while the hash check still runs on the worker.
        post (worker, [] (UpdateChecker& c)
        {
            c.state = verifying;
            c.showCard();
        });

        // The cancel flag lets a long hash check end early when the job is stopped.
        const auto verified = installerMatches (file, chosen, &worker.connection.cancelled);

        // A file that fails verification is deleted before the stop check, so even a cancelled job
        // removes it.
        if (! verified)
            folder.deleteRecursively();

        if (stopped (worker))
            return;

        if (verified)
            post (worker, [file] (UpdateChecker& c)
            {
                // installerFile is set only after verification, and openInstaller launches only
                // this file.
                c.installerFile = file;
                c.state = readyToInstall;
                c.showCard();
            });
        else
            post (worker, [] (UpdateChecker& c) { c.hashRefused(); });
    });
}

void UpdateChecker::hashRefused()
{
    fail ("The download could not be verified",
          "It did not match the signed update information, so it was deleted and not opened. "
          "Try again, or get the installer from the download page.");
}

void UpdateChecker::openInstaller()
{
    state = verifying;
    showCard();

    // The saved file is checked again before launch, so a file changed since the download is not
    // opened.
    startJob ([file = installerFile, chosen = installer] (Job& worker)
    {
        const auto verified = installerMatches (file, chosen, &worker.connection.cancelled);

        if (stopped (worker))
            return;

        post (worker, [verified, file] (UpdateChecker& c) { c.reverified (verified, file); });
    });
}

void UpdateChecker::reverified (bool ok, const juce::File& file)
{
    if (ok)
    {
        // The launch runs on the message thread, inside the posted callback.
        const auto reason = launchInstaller (file, settings.open);

        if (reason.isEmpty())
        {
            state = installerOpen;
            showCard();
        }
        else
        {
            fail ("The installer didn't open",
                  reason + ". It is saved at " + file.getFullPathName() + " -- you can open it from there, or get it from the download page.");
        }

        return;
    }

    // Only a folder that this checker made is ever deleted.
    const auto folder = file.getParentDirectory();

    // An empty installerFile is skipped, and only a folder under the download area is removed.
    if (file != juce::File() && folder.isAChildOf (downloadArea()))
        folder.deleteRecursively();

    installerFile = juce::File();
    hashRefused();
}

void UpdateChecker::openDownloadPage()
{
    // Only an https release page is opened; any other value falls back to the website address.
    const auto address = release.page.startsWith ("https://") ? release.page : settings.websiteAddress;

    // Without an opener the call does nothing.
    if (settings.open != nullptr)
        settings.open (address);
}

//==============================================================================
void UpdateChecker::primaryClicked()
{
    switch (state)
    {
        case updateAvailable:   startDownload(); break;
        case readyToInstall:    openInstaller(); break;
        case failed:            openDownloadPage(); hideCard(); break;
        case checking:
        case downloading:
        // In the busy states the primary button cancels: the job is stopped and the card hidden.
        case verifying:         stopJob(); hideCard(); break;
        default:                hideCard(); break;
    }
}

void UpdateChecker::secondaryClicked()
{
    // The secondary button stops a job only in the busy states; in every state it then hides the
    // card.
    if (state == checking || state == downloading || state == verifying)
        stopJob();

    hideCard();
}

} // namespace tollmere::update
