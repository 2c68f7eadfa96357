#pragma once

#include "update/CheckerCore.h"
#include "update/Manifest.h"
#include "update/OpenExternal.h"
#include "update/UpdateKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef NIMBREL_UPDATE_URL
 #error "NIMBREL_UPDATE_URL (the update list's https address) is a build setting"
#endif

#ifndef NIMBREL_WEBSITE_URL
 #error "NIMBREL_WEBSITE_URL (the maker's home page) is a build setting"
#endif

namespace tollmere::update
{

/** Hands a verified installer to the operating system: an empty text when it
    was taken, else the reason. On Linux it opens the installer's folder with
    opener, since no installer runs there by itself. */
juce::String launchInstaller (const juce::File& installer, const SystemOpener& opener = openWithSystem);

/** The user-started update check: every step is a state shown on a card over
    the parent. All of its members live on the message thread. */
class UpdateChecker : public juce::ComponentListener,
                      public CheckerCore<UpdateChecker>
{
public:
    enum State
    {
        hidden = 0,
        checking = 1,
        upToDate = 2,
        updateAvailable = 3,
        downloading = 4,
        verifying = 5,
        readyToInstall = 6,
        installerOpen = 7,
        failed = 8
    };

    /** Where the checker looks and how it reaches the system: the build's
        settings unless the owner swaps a part (tests use their own server,
        key and opener). */
    struct Settings
    {
        juce::String listAddress { NIMBREL_UPDATE_URL };
        PublicKey publicKey = kUpdatePublicKey;
        juce::String platformKey = thisPlatformKey();
        std::function<std::optional<Version>()> osVersion = [] { return thisOsVersion(); };
        juce::String websiteAddress { NIMBREL_WEBSITE_URL };
        SystemOpener open = openWithSystem;
    };

    UpdateChecker (const juce::String& productKey, const juce::String& currentVersion,
                   juce::Component& parent, juce::LookAndFeel* lookAndFeel);
    UpdateChecker (const juce::String& productKey, const juce::String& currentVersion,
                   juce::Component& parent, juce::LookAndFeel* lookAndFeel, Settings settings);
    ~UpdateChecker() override;

    /** Starts a check, or shows the card again while a job runs. */
    void checkNow();

    /** Keeps the card on the parent's bounds. */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** Shows the card for the current state, or hides it in state 0. */
    void showCard();

    /** The primary button's action. */
    void primaryClicked();

    /** The secondary button's action, also Escape's while that button shows. */
    void secondaryClicked();

    void startDownload();
    void openInstaller();
    void openDownloadPage();

    /** Applies a check's outcome. */
    void checked (const Verdict& verdict, const juce::String& platformKey, const std::optional<Version>& osVersion);

    /** The error card of an installer that failed verification. */
    void hashRefused();

    /** State 0; the card, when it exists, becomes invisible. */
    void hideCard();

    /** "macOS", "Linux" or "Windows" by the platform key. */
    static juce::String osWord (const juce::String& platformKey);

    /** The card over the parent, with its bar: update/UpdateCard.h. */
    class Overlay;

    const juce::String productKey;
    const juce::String currentVersion;
    juce::Component& parent;
    juce::LookAndFeel* const lookAndFeel;
    int state = hidden;
    Release release;
    Installer installer;
    juce::StringArray allowedHosts;
    juce::File installerFile;
    double progress = 0.0;
    juce::int64 bytesDone = 0;
    juce::String cardTitle;
    juce::String cardBody;
    std::unique_ptr<Overlay> overlay;
    const Settings settings;

private:
    void fail (const juce::String& title, const juce::String& body);
    void reverified (bool ok, const juce::File& file);
    juce::String releaseName() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

} // namespace tollmere::update
