#include "update/UpdateChecker.h"

namespace tollmere::update
{

namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    const char* const kCouldNotCheck = "Couldn't check for updates";
    const char* const kAddressNotHttps = "the update address is not https";

    bool stopped (UpdateChecker::Job& job)
    {
        return job.connection.cancelled.load() || job.threadShouldExit();
    }
}

//==============================================================================
juce::String launchInstaller (const juce::File& installer, const SystemOpener& opener)
{
   #if JUCE_MAC
    juce::ignoreUnused (opener);
    juce::ChildProcess process;

    if (process.start (juce::StringArray { "/usr/bin/open", "-b", "com.apple.installer", installer.getFullPathName() }, 0))
        return {};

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

UpdateChecker::UpdateChecker (const juce::String& productKeyToUse, const juce::String& currentVersionText,
                              juce::Component& parentToCover, juce::LookAndFeel* lookAndFeelToUse, Settings settingsToUse)
    : productKey (productKeyToUse),
      currentVersion (currentVersionText),
      parent (parentToCover),
      lookAndFeel (lookAndFeelToUse),
      settings (std::move (settingsToUse))
{
    weakSelf = this;
    parent.addComponentListener (this);
}

UpdateChecker::~UpdateChecker()
{
    stopJob();
    parent.removeComponentListener (this);

    if (overlay != nullptr)
    {
        parent.removeChildComponent (overlay.get());
        overlay->setLookAndFeel (nullptr);
    }
}

juce::String UpdateChecker::osWord (const juce::String& platformKey)
{
    if (platformKey.startsWith ("mac"))
        return "macOS";

    // Installers for Linux are the implementer's choice; its users must not read "Windows".
    if (platformKey.startsWith ("linux"))
        return "Linux";

    return "Windows";
}

juce::String UpdateChecker::releaseName() const
{
    return release.name.isNotEmpty() ? release.name : juce::String ("this plug-in");
}

void UpdateChecker::fail (const juce::String& title, const juce::String& body)
{
    cardTitle = title;
    cardBody = body;
    state = failed;
    showCard();
}

void UpdateChecker::hideCard()
{
    state = hidden;

    if (overlay != nullptr)
        overlay->setVisible (false);
}

void UpdateChecker::showCard()
{
    if (overlay == nullptr)
    {
        overlay = std::make_unique<Overlay> (*this);

        if (lookAndFeel != nullptr)
            overlay->setLookAndFeel (lookAndFeel);
    }

    if (state == hidden)
    {
        overlay->setVisible (false);
        return;
    }

    if (overlay->getParentComponent() != &parent)
        parent.addChildComponent (*overlay);

    overlay->setBounds (parent.getLocalBounds());
    overlay->setVisible (true);
    overlay->toFront (false);
    overlay->configure();
}

void UpdateChecker::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && overlay != nullptr)
        overlay->setBounds (parent.getLocalBounds());
}

//==============================================================================
void UpdateChecker::checkNow()
{
    if (state == checking || state == downloading || state == verifying)
    {
        showCard();
        return;
    }

    const auto running = Version::parse (currentVersion);

    if (! running.has_value())
    {
        fail (kCouldNotCheck, "This build's version (" + currentVersion + ") is not a version number.");
        return;
    }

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
        const auto got = worker.connection.get (address, kManifestByteLimit);

        if (stopped (worker))
            return;

        auto reason = got.error;

        // Applied after the fetch: a reply from a refused address is thrown away.
        if (! urlAllowedForManifest (address, allowLocalHttp))
            reason = kAddressNotHttps;
        else if (got.status != 200 && reason.isEmpty())
            reason = "the update server answered " + juce::String (got.status);

        if (got.status != 200 || reason.isNotEmpty())
        {
            post (worker, [reason] (UpdateChecker& c)
            {
                c.fail (kCouldNotCheck, "No answer from the update server (" + reason + "). Check your internet connection and try again, "
                                        "or get the latest version from the download page.");
            });
            return;
        }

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

        post (worker, [verdict, hosts = opened.manifest.allowedHosts, platformKey, osVersion] (UpdateChecker& c)
        {
            c.allowedHosts = hosts;
            c.checked (verdict, platformKey, osVersion);
        });
    });
}

void UpdateChecker::checked (const Verdict& verdict, const juce::String& platformKey, const std::optional<Version>& osVersion)
{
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
            fail ("Version " + version + " needs a newer " + os,
                  "It needs " + os + " " + installer.minOs + " or later"
                      + (osVersion.has_value() ? ", and this computer has " + osVersion->toString() : juce::String())
                      + ". The version you have keeps working.");
            break;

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
    const auto allowed = urlAllowed (installer.url, allowedHosts, false);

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

        const auto got = worker.connection.download (chosen.url, file, chosen.size,
                                                  progressReporter (worker, chosen.size, [] (UpdateChecker& c, juce::int64 bytes, double fraction)
                                                  {
                                                      c.bytesDone = bytes;
                                                      c.progress = fraction;

                                                      if (c.overlay != nullptr)
                                                          c.overlay->refreshProgress();
                                                  }));

        if (stopped (worker))
        {
            folder.deleteRecursively();
            return;
        }

        if (got.status != 200 || got.error.isNotEmpty())
        {
            folder.deleteRecursively();
            const auto reason = got.error.isNotEmpty() ? got.error : "the update server answered " + juce::String (got.status);

            post (worker, [reason] (UpdateChecker& c)
            {
                c.fail ("The download didn't finish", "The update could not be downloaded (" + reason + "). Nothing was installed. "
                                                      "Try again, or get the installer from the download page.");
            });
            return;
        }

        post (worker, [] (UpdateChecker& c)
        {
            c.state = verifying;
            c.showCard();
        });

        const auto verified = installerMatches (file, chosen, &worker.connection.cancelled);

        if (! verified)
            folder.deleteRecursively();

        if (stopped (worker))
            return;

        if (verified)
            post (worker, [file] (UpdateChecker& c)
            {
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

    if (file != juce::File() && folder.isAChildOf (downloadArea()))
        folder.deleteRecursively();

    installerFile = juce::File();
    hashRefused();
}

void UpdateChecker::openDownloadPage()
{
    const auto address = release.page.startsWith ("https://") ? release.page : settings.websiteAddress;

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
        case verifying:         stopJob(); hideCard(); break;
        default:                hideCard(); break;
    }
}

void UpdateChecker::secondaryClicked()
{
    if (state == checking || state == downloading || state == verifying)
        stopJob();

    hideCard();
}

//==============================================================================
UpdateChecker::Overlay::Bar::Bar()
{
    addChildComponent (progressBar);
}

UpdateChecker::Overlay::Bar::~Bar()
{
    stopTimer();
}

juce::String UpdateChecker::Overlay::Bar::text() const
{
    return progress >= 0.0 ? juce::String (juce::roundToInt (progress * 100.0)) + "%" : juce::String();
}

void UpdateChecker::Overlay::Bar::paint (juce::Graphics& g)
{
    if (progress < 0.0 && isShowing() && ! isTimerRunning())
        startTimerHz (30);

    getLookAndFeel().drawProgressBar (g, progressBar, getWidth(), getHeight(), progress, text());
}

void UpdateChecker::Overlay::Bar::resized()
{
    progressBar.setBounds (getLocalBounds());
}

void UpdateChecker::Overlay::Bar::timerCallback()
{
    if (progress >= 0.0 || ! isShowing())
        stopTimer();

    repaint();
}

//==============================================================================
UpdateChecker::Overlay::Overlay (UpdateChecker& owner)
    : checker (owner)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    title.setFont (juce::Font (19.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::topLeft);
    body.setFont (juce::Font (14.5f));
    body.setJustificationType (juce::Justification::topLeft);
    progressText.setFont (juce::Font (13.0f));
    progressText.setJustificationType (juce::Justification::centredLeft);

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    notes.setFont (juce::Font (14.0f));

    for (auto* button : { &primary, &secondary })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (true);
    }

    primary.setComponentID ("primary");
    secondary.setComponentID ("secondary");
    primary.onClick = [this] { checker.primaryClicked(); };
    secondary.onClick = [this] { checker.secondaryClicked(); };

    for (auto* child : std::initializer_list<juce::Component*> { &title, &body, &notes, &bar, &progressText, &primary, &secondary })
        addChildComponent (child);
}

UpdateChecker::Overlay::~Overlay() = default;

UpdateChecker::Overlay::Texts UpdateChecker::Overlay::textsFor (const UpdateChecker& c)
{
    const auto name = c.releaseName();
    const auto version = c.release.version.toString();

    switch (c.state)
    {
        case checking:
            return { "Checking for updates" + ellipsis, "Asking the Tollmere update server for the latest version.", {}, "Cancel" };

        case upToDate:
            return { "You're up to date (" + c.currentVersion + ")", "There is no newer version of " + name + ".", "OK", {} };

        case updateAvailable:
            return { "Version " + version + " is available", "You have " + c.currentVersion + ". What's new:", "Download and install", "Later" };

        case downloading:
            return { "Downloading " + name + " " + version + ellipsis, "You can keep working while it downloads.", {}, "Cancel" };

        case verifying:
            return { "Checking the download" + ellipsis, "Making sure it is exactly the signed release.", {}, {} };

        case readyToInstall:
            return { "Close your DAW to finish",
                     "The installer opens next. Save your session and quit your DAW (and any other app using " + name
                         + ") before you click Install -- a plug-in that is in use cannot be replaced.",
                     "Open the installer", "Later" };

        case installerOpen:
            return { "The installer is open",
                     "Save your work, close your DAW, then follow the installer's steps. " + name + " " + version
                         + " is ready the next time you open your DAW.",
                     "OK", {} };

        case failed:
            return { c.cardTitle, c.cardBody, "Open download page", "Close" };

        default:
            return {};
    }
}

void UpdateChecker::Overlay::configure()
{
    const auto texts = textsFor (checker);
    const auto state = checker.state;

    title.setText (texts.title, juce::dontSendNotification);
    body.setText (texts.body, juce::dontSendNotification);
    notes.setText (checker.release.notes.isNotEmpty() ? checker.release.notes : juce::String ("(No release notes.)"), false);
    primary.setButtonText (texts.primary);
    secondary.setButtonText (texts.secondary);

    title.setVisible (texts.title.isNotEmpty());
    body.setVisible (texts.body.isNotEmpty());
    notes.setVisible (state == updateAvailable);
    bar.setVisible (state == downloading || state == verifying);
    progressText.setVisible (state == downloading || state == verifying);
    primary.setVisible (texts.primary.isNotEmpty());
    secondary.setVisible (texts.secondary.isNotEmpty());

    refreshProgress();
    resized();
    repaint();

    if (isShowing())
    {
        if (primary.isVisible())
            primary.grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

void UpdateChecker::Overlay::refreshProgress()
{
    juce::String text;

    if (checker.state == verifying)
    {
        bar.progress = -1.0;
        text = "Checking size and checksum" + ellipsis;
    }
    else
    {
        bar.progress = checker.progress;
        text = juce::String ((double) checker.bytesDone / 1000000.0, 1) + " of "
             + juce::String ((double) checker.installer.size / 1000000.0, 1) + " MB";
    }

    progressText.setText (text, juce::dontSendNotification);
    bar.repaint();
}

void UpdateChecker::Overlay::resized()
{
    constexpr int kColumnWidth = 492;
    constexpr int kButtonHeight = 34;

    const auto w = getWidth();
    const auto h = getHeight();
    const auto columnWidth = juce::jmin (w, kColumnWidth);
    const auto textWidth = columnWidth - 76;

    const auto measure = [textWidth] (const juce::Label& label)
    {
        if (! label.isVisible())
            return 0;

        juce::AttributedString text;
        text.append (label.getText(), label.getFont());
        juce::TextLayout layout;
        layout.createLayout (text, (float) textWidth);
        return (int) std::ceil (layout.getHeight()) + 4;
    };

    const auto titleHeight = measure (title);
    const auto bodyHeight = measure (body);
    const auto hasButtonRow = primary.isVisible() || secondary.isVisible();

    const auto baseHeight = titleHeight + (bodyHeight > 0 ? bodyHeight + 8 : 0) + (hasButtonRow ? 54 : 0)
                          + (bar.isVisible() ? 56 : 0) + 44;
    const auto heightLimit = h - 32;

    auto notesHeight = 0;

    if (notes.isVisible())
    {
        const auto room = heightLimit - baseHeight;
        notesHeight = room >= 58 ? juce::jmin (room, 150) - 10 : 48;
    }

    const auto cardHeight = juce::jmax (0, juce::jmin (baseHeight + (notesHeight > 0 ? notesHeight + 10 : 0), heightLimit));
    const auto cardWidth = juce::jmax (0, columnWidth - 32);
    card = { w / 2 - cardWidth / 2, h / 2 - cardHeight / 2, cardWidth, cardHeight };

    const juce::Rectangle<int> inner { card.getX() + 22, card.getY() + 22,
                                       juce::jmax (columnWidth - 76, 0), juce::jmax (cardHeight - 44, 0) };
    auto stack = inner;

    title.setBounds (stack.removeFromTop (titleHeight));

    if (bodyHeight > 0)
    {
        stack.removeFromTop (8);
        body.setBounds (stack.removeFromTop (bodyHeight));
    }

    if (notesHeight > 0)
    {
        stack.removeFromTop (10);
        notes.setBounds (stack.removeFromTop (notesHeight));
    }

    if (bar.isVisible())
    {
        stack.removeFromTop (14);
        bar.setBounds (stack.removeFromTop (18));
        stack.removeFromTop (6);
        progressText.setBounds (stack.removeFromTop (18));
    }

    if (hasButtonRow)
    {
        auto row = inner.withTop (inner.getBottom() - juce::jmin (inner.getHeight(), kButtonHeight));
        const auto bestWidth = [] (juce::TextButton& button) { return juce::jmax (button.getBestWidthForHeight (kButtonHeight), 72) + 24; };

        if (primary.isVisible())
            primary.setBounds (row.removeFromRight (bestWidth (primary)));

        if (secondary.isVisible())
        {
            row.removeFromRight (10);
            secondary.setBounds (row.removeFromRight (bestWidth (secondary)));
        }
    }
}

void UpdateChecker::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto cardColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.toFloat(), 10.0f);

    g.setColour (cardColour.contrasting (0.18f));
    g.drawRoundedRectangle (card.toFloat().translated (0.5f, 0.5f)
                                .withSize (juce::jmax (0.0f, (float) card.getWidth() - 1.0f), juce::jmax (0.0f, (float) card.getHeight() - 1.0f)),
                            10.0f, 1.0f);
}

bool UpdateChecker::Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        const auto state = checker.state;

        if (secondary.isVisible())
        {
            checker.secondaryClicked();
        }
        else if (state == checking || state == downloading)
        {
            checker.stopJob();
            checker.hideCard();
        }
        else if (state != verifying)
        {
            checker.hideCard();
        }
    }

    // Nothing reaches the editor while the card has the focus.
    return true;
}

} // namespace tollmere::update
