/*
 * Checks how dialog buttons are resized around their titles and how table column headers receive
 * their text. The frame calculation is tested first on plain rectangles; the later button tests
 * run the same width and edge rule through recording buttons, which keep the frames and hidden
 * changes they receive so the assertions can read them back. Each test builds its own views, so no
 * state passes from one to the next.
 */
#include "navigator/workflow/FwlNibUtility.h"

#include "tests/support/navigator/DialogTestViews.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using dialogtest::RecordingButton;

struct FitCase {
    const char* what;
    FwlRect old;
    // Width of the bare title. The calculation adds 20 of padding, so 60 gives exactly the old
    // width of 80 and 100 gives 120.
    double titleWidth;
    std::optional<FwlRect> right;
    FwlRect expected;
};

TEST(FwlNibUtilityTest, FittedFrameNeverNarrowerKeepsRightEdgeOrMeetsNeighbour) {
    // The old right edge is 300 + 80 = 380. Without a neighbour, a 120-wide result starts at 380 -
    // 120 = 260. With a neighbour at 400, its left edge becomes the new right edge, so the same
    // width starts at 280. A neighbour at 350 pulls an 80-wide button back to 270.
    const FwlRect button{300, 10, 80, 22};
    const FitCase cases[] = {
        {"narrow title keeps the width", button, 40, std::nullopt, {300, 10, 80, 22}},
        {"title plus padding exactly the width", button, 60, std::nullopt, {300, 10, 80, 22}},
        {"long title grows to the left", button, 100, std::nullopt, {260, 10, 120, 22}},
        {"neighbour, narrow title", button, 40, FwlRect{400, 10, 80, 22}, {320, 10, 80, 22}},
        {"neighbour, long title", button, 100, FwlRect{400, 10, 80, 22}, {280, 10, 120, 22}},
        {"neighbour overlapping", button, 40, FwlRect{350, 10, 80, 22}, {270, 10, 80, 22}},
        // 16777219 is not a single-precision number; it rounds to 16777220 first.
        {"neighbour edge in single precision",
         FwlRect{0, 0, 2, 22},
         -20,
         FwlRect{16777219, 0, 10, 22},
         {16777218, 0, 2, 22}},
    };
    for (const auto& c : cases) {
        // Only the width differs from the old frame, so the cases isolate the horizontal rule.
        const FwlRect fitted{c.old.x, c.old.y, c.titleWidth, c.old.height};
        EXPECT_EQ(FwlNibUtility::fittedButtonFrame(c.old, fitted, c.right), c.expected) << c.what;
    }
}

TEST(FwlNibUtilityTest, SizeToFitButtonMeasuresTheTitleWhileHidden) {
    // Each character measures 10 wide and the fitted height is 24, so the height follows the fit
    // down from 30 even though the width may not shrink.
    RecordingButton close(FwlRect{200, 20, 80, 30}, 10.0, 24.0);
    const RecordingButton install(FwlRect{300, 20, 80, 30});
    close.setTitle("Close the window"); // 16 characters: 160 wide, +20
    FwlNibUtility::sizeToFitButton(close, &install);
    EXPECT_EQ(close.frame(), (FwlRect{120, 20, 180, 24}));
    // One entry means one recorded frame change, and it happened while the button was hidden.
    EXPECT_EQ(close.framesSetWhileHidden(), std::vector<bool>{true});
    EXPECT_FALSE(close.hidden());

    RecordingButton alone(FwlRect{200, 20, 80, 30}, 10.0, 24.0);
    alone.setTitle("Close the window");
    FwlNibUtility::sizeToFitButton(alone, nullptr);
    // With no neighbour the right edge at 200 + 80 = 280 stays, so x is 280 - 180 = 100.
    EXPECT_EQ(alone.frame(), (FwlRect{100, 20, 180, 24}));
}

TEST(FwlNibUtilityTest, LicenseVariantUsesTheNeighbourOnlyInTheNOStyle) {
    struct StyleCase {
        const char* style;
        double expectedX;
    };
    // Agree at 400; Disagree (at 250, 80 wide) gets a 100-wide title: 120 wide.
    const StyleCase cases[] = {{"NO", 280}, {"YES", 210}, {"", 210}, {"no", 210}, {"NO ", 210}};
    // Only the exact text "NO" meets the neighbour: 400 - 120 = 280. Other case, a trailing space
    // or an empty style keep the right edge at 250 + 80 = 330, giving 330 - 120 = 210.
    for (const auto& c : cases) {
        const RecordingButton agree(FwlRect{400, 12, 80, 22});
        RecordingButton disagree(FwlRect{250, 12, 80, 22}, 10.0, 22.0);
        disagree.setTitle("0123456789");
        FwlNibUtility::sizeToFitLicenseButton(disagree, &agree, c.style);
        EXPECT_EQ(disagree.frame(), (FwlRect{c.expectedX, 12, 120, 22})) << '"' << c.style << '"';
        EXPECT_TRUE(disagree.hiddenChanges().empty()) << "never hidden";
    }
}

// Has a header cell and a font by default; a test removes one of them to reach the matching early
// exit. An empty titles list then proves that no header was set.
class RecordingColumn : public FwlTableColumnView {
public:
    bool hasHeaderCell() const override { return hasCell; }
    std::optional<std::string> headerFont() const override { return font; }
    void setHeaderTitle(const std::string& title, const FwlTextAttributes& attributes) override {
        titles.emplace_back(title, attributes);
    }

    bool hasCell = true;
    std::optional<std::string> font = "Sans,11";
    std::vector<std::pair<std::string, FwlTextAttributes>> titles;
};

TEST(FwlNibUtilityTest, TableColumnTitleUsesTheHeaderFontAndStyle) {
    const FwlParagraphStyle tail{FwlParagraphStyle::LineBreakMode::TruncatingTail};
    RecordingColumn column;
    FwlNibUtility::localizedTableColumnItem(&column, "Version", tail);
    // A missing paragraph style does not stop the update, unlike a missing title, cell or font; it
    // is passed on as an absent style.
    FwlNibUtility::localizedTableColumnItem(&column, "Name", std::nullopt);
    ASSERT_EQ(column.titles.size(), 2u);
    EXPECT_EQ(column.titles[0].first, "Version");
    EXPECT_EQ(column.titles[0].second, (FwlTextAttributes{"Sans,11", tail}));
    EXPECT_EQ(column.titles[1].second, (FwlTextAttributes{"Sans,11", std::nullopt}));

    // Missing pieces: nothing is set, nothing crashes.
    FwlNibUtility::localizedTableColumnItem(nullptr, "Size", tail);
    RecordingColumn noTitle;
    FwlNibUtility::localizedTableColumnItem(&noTitle, std::nullopt, tail);
    RecordingColumn noCell;
    noCell.hasCell = false;
    FwlNibUtility::localizedTableColumnItem(&noCell, "Size", tail);
    RecordingColumn noFont;
    noFont.font.reset();
    FwlNibUtility::localizedTableColumnItem(&noFont, "Size", tail);
    EXPECT_TRUE(noTitle.titles.empty());
    EXPECT_TRUE(noCell.titles.empty());
    EXPECT_TRUE(noFont.titles.empty());
}

} // namespace
