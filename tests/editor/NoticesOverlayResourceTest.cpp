// The overlay built against a stand-in notices resource: what it shows when
// the notices are missing, renamed or sized differently from their bytes.
#include "editor/NoticesOverlay.h"

#include <TolmNoticesData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace
{
constexpr auto kText = "Notices \xc2\xa9 Tollmere\nsecond line";

// Lets every job queued so far run: a marker posted behind them runs last.
void runPendingJobs()
{
    const auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync ([done] { *done = true; });

    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (!*done && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_TRUE (*done) << "queued jobs did not run";
}

struct NoticesResource : ::testing::Test
{
    NoticesResource()
    {
        notices.setBounds (0, 0, 960, 600);
        fakenotices::data = kText;
        fakenotices::size = (int) std::strlen (kText);
        fakenotices::askedFor = nullptr;
    }

    ~NoticesResource() override
    {
        TolmNoticesData::originalFilenames[0] = "THIRD-PARTY-NOTICES.txt";
        TolmNoticesData::namedResourceList[0] = "THIRDPARTYNOTICES_txt";
    }

    // Opens the overlay and gives the view's text; the view and the button
    // must exist whatever the resource holds.
    juce::String shown()
    {
        notices.open();
        EXPECT_TRUE (notices.isVisible());
        EXPECT_NE (notices.closeButton, nullptr);
        return notices.textView != nullptr ? notices.textView->getText() : "<no view>";
    }

    tolmnotices::Overlay notices;
};
} // namespace

TEST_F (NoticesResource, ShowsTheResourceDecodedAsUtf8)
{
    EXPECT_TRUE (shown() == juce::String (juce::CharPointer_UTF8 (kText)));
    EXPECT_EQ (notices.textView->getText().length(), 30);
    EXPECT_STREQ (fakenotices::askedFor, "THIRDPARTYNOTICES_txt");
}

TEST_F (NoticesResource, LooksUpTheFirstResourceNameWhateverItIs)
{
    TolmNoticesData::namedResourceList[0] = "renamed_txt";
    EXPECT_TRUE (shown().startsWith ("Notices"));
    EXPECT_STREQ (fakenotices::askedFor, "renamed_txt");
}

TEST_F (NoticesResource, DecodesExactlyTheReturnedSize)
{
    // Generated data need not end in a NUL; nothing past the size is read.
    static const char unterminated[]{'N', 'o', 't', 'i', 'c', 'e', 's', '\xc2', '\xa9', 'x', 'y'};
    fakenotices::data = unterminated;
    fakenotices::size = 9;
    EXPECT_TRUE (shown() == juce::String (juce::CharPointer_UTF8 ("Notices\xc2\xa9")));
}

TEST_F (NoticesResource, MissingDataGivesAnEmptyView)
{
    fakenotices::data = nullptr;
    EXPECT_TRUE (shown().isEmpty());
}

TEST_F (NoticesResource, EmptyDataGivesAnEmptyView)
{
    fakenotices::size = 0;
    EXPECT_TRUE (shown().isEmpty());
}

TEST_F (NoticesResource, AnotherFirstFileGivesAnEmptyViewWithoutLookingItUp)
{
    for (const auto* name :
         {"OTHER.txt", "third-party-notices.txt", "THIRD-PARTY-NOTICES.txt ", "THIRD-PARTY-NOTICES", ""})
    {
        TolmNoticesData::originalFilenames[0] = name;
        EXPECT_TRUE (shown().isEmpty()) << name;
        EXPECT_EQ (fakenotices::askedFor, nullptr) << name;

        notices.dismiss();
        runPendingJobs();
        ASSERT_EQ (notices.textView, nullptr);
    }
}

TEST_F (NoticesResource, TextIsReadAgainAtEachFirstOpening)
{
    EXPECT_TRUE (shown().startsWith ("Notices"));
    notices.dismiss();
    runPendingJobs();

    fakenotices::data = nullptr;
    EXPECT_TRUE (shown().isEmpty());
}
