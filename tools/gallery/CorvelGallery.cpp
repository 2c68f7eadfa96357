// Pictures of the corvel:: controls and of the look-and-feel's widgets.
#include "tools/gallery/Gallery.h"

#include "kit/DarkKey.h"
#include "kit/EngageKey.h"
#include "kit/Icons.h"
#include "kit/LedMeter.h"
#include "kit/LookAndFeel.h"
#include "kit/Palette.h"
#include "kit/PresetField.h"

namespace
{
// fromMemory receives raw pointers into two memory blocks that are destroyed when this function
// returns, so the fonts must take what they need from that data during the call.
corvel::Fonts loadFonts()
{
    juce::MemoryBlock regular, bold;
    gallery::resourcesDir().getChildFile ("DMSans-Regular.ttf").loadFileAsData (regular);
    gallery::resourcesDir().getChildFile ("DMSans-Bold.ttf").loadFileAsData (bold);
    return corvel::Fonts::fromMemory (regular.getData(), regular.getSize(), bold.getData(), bold.getSize());
}

/** A dark backdrop like the editor's bars, so translucent parts read as they do there. */
class Backdrop : public juce::Component
{
public:
    // Adopts the content as a child and grows by the margin on every side. With the default margin
    // of 8, a 44 by 28 key sits at (8, 8) on a 60 by 44 backdrop. The backdrop does not own the
    // content, so the caller takes it back with removeChildComponent.
    explicit Backdrop (juce::Component& content, int margin = 8)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth() + 2 * margin, content.getHeight() + 2 * margin);
        content.setTopLeftPosition (margin, margin);
    }

    // Paints only the bars colour; the child paints itself on top of it.
    void paint (juce::Graphics& g) override { g.fillAll (corvel::palette().bars); }
};

class IconStrip : public juce::Component
{
public:
    // One 36-unit square cell for each of the nine icons drawn in paint.
    IconStrip() { setSize (9 * 36, 36); }

    void paint (juce::Graphics& g) override
    {
        // Icon i goes in cell i - 1 as an 18-unit square inset by 9, which centres it: icon 3
        // starts at x = 2 × 36 + 9 = 81. Because the loop starts at 1, the icon with enum value 0
        // is never drawn.
        g.fillAll (corvel::palette().well);
        for (auto i = 1; i <= 9; ++i)
            corvel::drawIcon (g, static_cast<corvel::Icon> (i), {(float) (i - 1) * 36.0f + 9.0f, 9.0f, 18.0f, 18.0f},
                              corvel::palette().text);
    }
};

/** One popup menu's worth of items drawn by the look-and-feel at its menu scale. */
class MenuSample : public juce::Component
{
public:
    // The size is fixed here from menuScale as it stands now, so the scale must be set before
    // construction. The width is 260 scaled (195 at 0.75), and the height is both borders plus
    // every row's ideal height.
    explicit MenuSample (corvel::LookAndFeel& lookAndFeelToUse)
        : lf (lookAndFeelToUse)
    {
        const auto s = lf.menuScale;
        setSize (juce::roundToInt (260.0f * s), 2 * lf.getPopupMenuBorderSize() + rowsHeight());
    }

    // Lays the rows top to bottom inside the border, each as a full-width strip at its own ideal
    // height. Headers use the section-header call. Every other row, separators included, goes
    // through drawPopupMenuItem with no icon and no text colour.
    void paint (juce::Graphics& g) override
    {
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());

        const auto border = lf.getPopupMenuBorderSize();
        const auto width = getWidth() - 2 * border;
        auto y = border;

        for (const auto& row : rows())
        {
            const auto height = rowHeight (row);
            const auto area = juce::Rectangle<int> (border, y, width, height);

            if (row.header)
                lf.drawPopupMenuSectionHeader (g, area, row.text);
            else
                lf.drawPopupMenuItem (g, area, row.separator, row.active, row.highlighted, row.ticked, row.submenu,
                                      row.text, row.shortcut, nullptr, nullptr);
            y += height;
        }
    }

private:
    // The defaults describe a plain active item, so each designated initialiser in rows() names
    // only what differs from that.
    struct Row
    {
        juce::String text{};
        bool header = false, separator = false, active = true, highlighted = false, ticked = false, submenu = false;
        juce::String shortcut{};
    };

    // Builds a new list on each call; paint and rowsHeight both call it, so the measured height
    // and the drawn rows come from the same entries.
    static std::vector<Row> rows()
    {
        return {
            {.text = "Factory", .header = true},
            {.text = "Init"},
            {.text = "Halls", .submenu = true},
            {.text = "Cathedral", .highlighted = true, .ticked = true},
            {.text = "Chapel", .ticked = true},
            {.text = "Copy A to B", .active = false},
            {.text = "Locked choice", .active = false, .ticked = true},
            {.separator = true},
            {.text = "Undo", .shortcut = "Ctrl+Z"},
            {.text = juce::String ("Save preset") + juce::String::charToString (0x2026)},
        };
    }

    // Ordinary rows are measured with a standard height of 28 scaled by menuScale. Headers are
    // measured again as non-separator items with -1, then grown by half, so a measured 20 becomes
    // 30.
    int rowHeight (const Row& row) const
    {
        auto w = 0, h = 0;
        lf.getIdealPopupMenuItemSize (row.text, row.separator, juce::roundToInt (28.0f * lf.menuScale), w, h);

        if (row.header)
        {
            lf.getIdealPopupMenuItemSize (row.text, false, -1, w, h);
            h += h / 2; // as JUCE's menu adds to a header's height
        }

        return h;
    }

    int rowsHeight() const
    {
        auto total = 0;
        for (const auto& row : rows())
            total += rowHeight (row);
        return total;
    }

    // Held by reference, so the look-and-feel must outlive the sample.
    corvel::LookAndFeel& lf;
};

class TooltipSample : public juce::Component
{
public:
    TooltipSample (corvel::LookAndFeel& lookAndFeelToUse, const juce::String& tipText)
        : lf (lookAndFeelToUse)
        , tip (tipText)
    {
        // Asks the look-and-feel twice with identical arguments, once for the width and once for
        // the height. The arguments are an empty point and a 2000 by 2000 area at the origin.
        setSize (lf.getTooltipBounds (tip, {}, {0, 0, 2000, 2000}).getWidth(),
                 lf.getTooltipBounds (tip, {}, {0, 0, 2000, 2000}).getHeight());
    }

    void paint (juce::Graphics& g) override { lf.drawTooltip (g, tip, getWidth(), getHeight()); }

private:
    corvel::LookAndFeel& lf;
    juce::String tip;
};

// Supplies the state part of each file name; any state other than hover or pressed falls through
// to "normal".
const char* stateName (juce::Button::ButtonState state)
{
    switch (state)
    {
        case juce::Button::buttonOver:
            return "hover";
        case juce::Button::buttonDown:
            return "pressed";
        case juce::Button::buttonNormal:
        default:
            return "normal";
    }
}
} // namespace

// Builds the fonts and the look-and-feel once and shares them with every control. Each picture is
// written at scales 1 and 2, and only files that were actually written end up in the returned
// list.
juce::Array<juce::File> writeCorvelGallery (juce::File dir)
{
    const auto fonts = loadFonts();
    corvel::LookAndFeel lf{fonts};
    juce::Array<juce::File> written;

    // Wraps the control in a fresh backdrop and writes "corvel-" plus the name, with writeSnapshot
    // adding "@2x" at scale 2. An empty File marks a failed write and is skipped. The control is
    // then detached so it can be shot again or destroyed on its own.
    const auto shoot = [&] (juce::Component& component, const juce::String& name)
    {
        Backdrop backdrop (component);

        for (const auto scale : {1.0f, 2.0f})
            if (const auto file = gallery::writeSnapshot (backdrop, dir, "corvel-" + name, scale); file != juce::File())
                written.add (file);

        backdrop.removeChildComponent (&component);
    };

    constexpr juce::Button::ButtonState states[]{juce::Button::buttonNormal, juce::Button::buttonOver,
                                                 juce::Button::buttonDown};

    // Header keys: an icon key and a text key in every state, lit and unlit, and disabled.
    struct KeyKind
    {
        const char* name;
        corvel::Icon icon;
        const char* text;
    };
    // An icon key 34 wide and two text keys 44 wide. Each kind gives six lit and state pictures
    // plus one disabled picture, so seven names per kind.
    for (const auto& kind : {KeyKind{"menu", corvel::Icon::menu, ""}, KeyKind{"a", corvel::Icon::none, "A"},
                             KeyKind{"a-to-b", corvel::Icon::none, "A>B"}})
    {
        for (const auto lit : {false, true})
            for (const auto state : states)
            {
                // A new key for every shot, so no lit or state setting carries into the next
                // picture.
                corvel::DarkKey key (fonts, kind.name, kind.icon, kind.text);
                key.setSize (kind.icon == corvel::Icon::none ? 44 : 34, 28);
                key.lit = lit;
                key.setState (state);
                shoot (key, juce::String ("key-") + kind.name + (lit ? "-lit-" : "-") + stateName (state));
            }

        // The disabled key is left unlit and in its default state.
        corvel::DarkKey disabled (fonts, kind.name, kind.icon, kind.text);
        disabled.setSize (kind.icon == corvel::Icon::none ? 44 : 34, 28);
        disabled.setEnabled (false);
        shoot (disabled, juce::String ("key-") + kind.name + "-disabled");
    }

    IconStrip icons;
    shoot (icons, "icons");

    // Preset field.
    for (const auto state : states)
    {
        // A fresh field per button state, all with the same name and badge.
        corvel::PresetField field (fonts);
        field.setSize (300, 28);
        field.presetName = "Halls / Cathedral";
        field.badge = "Factory";
        field.setState (state);
        shoot (field, juce::String ("preset-field-") + stateName (state));
    }

    {
        // Narrower than the others and given a name far too long for it, shown only in the default
        // state.
        corvel::PresetField field (fonts);
        field.setSize (240, 28);
        field.presetName = "Cathedrals / A very long name that cannot possibly fit in this field";
        field.badge = "User";
        shoot (field, "preset-field-long-name");
    }

    // Engage key.
    for (const auto engaged : {true, false})
        for (const auto state : states)
        {
            // A fresh engage key per picture, covering both engaged values in all three states.
            corvel::EngageKey key (fonts);
            key.setSize (130, 44);
            key.engaged = engaged;
            key.setState (state);
            shoot (key, juce::String ("engage-") + (engaged ? "on-" : "off-") + stateName (state));
        }

    // LED meters.
    struct MeterShot
    {
        const char* name;
        float left;
        float right;
    };
    for (const auto& shot : {MeterShot{"silent", 0.0f, 0.0f}, MeterShot{"minus-12", 0.25f, 0.25f},
                             MeterShot{"full", 1.0f, 1.0f}, MeterShot{"left-louder", 0.9f, 0.05f}})
    {
        // Each meter is new and receives a single push of left and right levels before its
        // snapshot.
        corvel::LedMeter meter (fonts, "IN");
        meter.setSize (130, 40);
        meter.push (shot.left, shot.right, 0.0f);
        shoot (meter, juce::String ("meter-") + shot.name);
    }

    // The look-and-feel's widgets.
    for (const auto* text : {"OK", "Later"})
        for (const auto state : states)
        {
            juce::TextButton button (text);
            // The look-and-feel is set only for the shot and cleared again before the button is
            // destroyed, so no component is left pointing at lf.
            button.setLookAndFeel (&lf);
            button.setSize (120, 32);
            button.setState (state);
            shoot (button, juce::String ("button-") + juce::String (text).toLowerCase() + "-" + stateName (state));
            button.setLookAndFeel (nullptr);
        }

    {
        juce::TextEditor editor;
        // The same set-and-clear pattern as the buttons.
        editor.setLookAndFeel (&lf);
        editor.setSize (220, 30);
        editor.setText ("My preset");
        shoot (editor, "text-editor");
        editor.setLookAndFeel (nullptr);
    }

    for (const auto scale : {0.75f, 1.0f, 1.5f})
    {
        // The scale is set before the sample is built because MenuSample fixes its size in its
        // constructor. The names come out as menu-scale-0_75, 1_00 and 1_50.
        lf.menuScale = scale;
        MenuSample menu (lf);
        shoot (menu, "menu-scale-" + juce::String (scale, 2).replace (".", "_"));
    }
    // Puts the scale back once the menu shots are done.
    lf.menuScale = 1.0f;

    // One tooltip containing a line break and one short single-line tooltip.
    TooltipSample tooltip (lf, "Shimmer\nHow much of the reverb climbs by the interval on every pass.");
    shoot (tooltip, "tooltip");
    TooltipSample titleOnly (lf, "Undo");
    shoot (titleOnly, "tooltip-title-only");

    return written;
}
