// Page geometry, file types and the order of the print and save commands.
#include "graph/HardCopy.h"
#include "InteractionTestSupport.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/WindowState.h"
#include "graph/ColourScheme.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/GraphLabel.h"
#include "session/WindowStates.h"
#include "support/TempDir.h"

#include <cstdio>
#include <fstream>

namespace vesk::test {
namespace {

// Each row gives a graph's size in pixels, a page in printer units and the expected placement.
// Besides the listed fields, the loop checks that every placement ends inside the page and has a
// positive width. In every row the expected top is the smaller of the graph's height and a tenth
// of the page height: a 6600-unit page gives 400 (the graph's 400), 1500 gives 150, and 780 gives
// 78.
TEST(PagePlacementTest, WholeNumberEnlargementWithinThePage) {
    // w and h are the graph and horz and vert the page; factor is the whole-number enlargement,
    // reported even when the picture had to be shrunk, and fitted says that it was.
    struct Case {
        int w, h, horz, vert;
        int factor, left, top, width, height;
        bool fitted;
    } cases[] = {
        // 4800 / 700 = 6.86 -> 7; 0.95 x 7 x 700 by 0.95 x 7 x 400, 400 down.
        {700, 400, 4800, 6600, 7, 0, 400, 4655, 2660, false},
        // Landscape: 0.92.
        {700, 400, 6600, 4800, 9, 0, 400, 5796, 3312, false},
        // 2.5 -> 2 (half to even).
        {400, 300, 1000, 6000, 2, 0, 300, 760, 570, false},
        // 3.5 -> 4 would run off the page: fitted to 0.95 x 3.5.
        {400, 300, 1400, 6000, 4, 0, 300, 1330, 997, true},
        // The height decides (1500 / 300 = 5 < 7), and 5 still runs off.
        {400, 300, 2800, 1500, 5, 0, 150, 1656, 1242, true},
        // A coarse printer (factor 1 or less) still gets the graph.
        {937, 529, 1200, 1700, 1, 0, 170, 1140, 644, true},
        {937, 529, 540, 780, 1, 0, 78, 513, 290, true},
    };
    for (const Case& c : cases) {
        const PagePlacement p = PlaceGraphOnPage(c.w, c.h, c.horz, c.vert);
        // The streamed sizes name the failing row, since the other expectations carry no message
        // of their own.
        EXPECT_EQ(p.Factor, c.factor) << c.w << "x" << c.h << " on " << c.horz << "x" << c.vert;
        EXPECT_EQ(p.Fitted, c.fitted);
        EXPECT_EQ(p.Top, c.top);
        EXPECT_EQ(p.Width, c.width);
        EXPECT_EQ(p.Height, c.height);
        // For the 540-unit page the width is 0.95 x 540 = 513, and the height is 513 x 529 / 937 =
        // 289.6, rounded to 290.
        EXPECT_LE(p.Left + p.Width, c.horz);
        // In the fifth row, 1500 less the top of 150 leaves 1350 units; 0.92 x 1350 = 1242 gives
        // the height, and 1242 x 400 / 300 = 1656 gives the width.
        EXPECT_LE(p.Top + p.Height, c.vert);
        EXPECT_GT(p.Width, 0);
    }
    // A graph of zero width comes out with zero width, which is why the loop's positive-width
    // check is limited to real sizes.
    EXPECT_EQ(PlaceGraphOnPage(0, 400, 4800, 6600).Width, 0);
}

// The colours are packed with red in the low byte, green in the next and blue in the third, as the
// shifts in the loop unpack them. Each default graph colour must come back unchanged from the
// nearest-colour search.
TEST(PagePlacementTest, StandardSixteenColours) {
    // The default graph colours are among them and stay as they are.
    const ColourScheme d;
    for (std::int32_t c :
         {d.ColGraphBack, d.ColGrid, d.ColData, d.ColMemory, d.ColText, d.ColOutline, d.ColLimit})
        EXPECT_EQ(NearestStandardColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), c);
    // A colour between standard ones goes to the closest: (250, 10, 20) lands on full red, packed
    // as 0x0000FF because red is the low byte.
    EXPECT_EQ(NearestStandardColour(250, 10, 20), 0x0000FF);   // red
    EXPECT_EQ(NearestStandardColour(100, 100, 100), 0x808080); // grey
    EXPECT_EQ(NearestStandardColour(200, 200, 200), 0xC0C0C0); // silver
    EXPECT_EQ(NearestStandardColour(0, 0, 150), 0x800000);     // dark blue
}

// The extension is whatever follows the last dot of the last path element, kept in its own case. A
// dot in a directory name, after either '/' or '\\', gives no extension. Upper- and lower-case
// spellings map to the same type, and all three JPEG spellings give Jpeg.
TEST(ImageFileNameTest, TypesAndExtensions) {
    struct Case {
        const char* name;
        const char* extension;
        ImageFileType type;
    } cases[] = {
        {"/home/u/graph.PNG", "PNG", ImageFileType::Png},
        {"graph.jpeg", "jpeg", ImageFileType::Jpeg},
        {"graph.JPG", "JPG", ImageFileType::Jpeg},
        {"graph.jfif", "jfif", ImageFileType::Jpeg},
        {"graph.tiff", "tiff", ImageFileType::Tiff},
        {"graph.tif", "tif", ImageFileType::Tiff},
        {"graph.bmp", "bmp", ImageFileType::Bmp},
        {"graph.gif", "gif", ImageFileType::Gif},
        {"graph.xyz", "xyz", ImageFileType::None},
        {"graph", "", ImageFileType::None},
        {"/home/u/data.old/graph", "", ImageFileType::None},
        {"C:\\data.old\\graph", "", ImageFileType::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(ImageTypeOfExtension(FileExtension(c.name)), c.type) << c.name;
    }
    // A name whose extension is a known type is kept whatever the filter index, as the .PNG with
    // index 1 shows. Otherwise the filter's extension is appended, with 1 to 5 standing for bmp,
    // png, gif, tif and jpg, in the order of the dialog's filter list.
    EXPECT_EQ(GraphImageFileName("/u/graph.PNG", 1), "/u/graph.PNG");
    EXPECT_EQ(GraphImageFileName("/u/graph", 2), "/u/graph.png");
    // A trailing dot serves as the separator, so no second dot appears.
    EXPECT_EQ(GraphImageFileName("/u/graph.", 3), "/u/graph.gif");
    EXPECT_EQ(GraphImageFileName("/u/data.old/graph", 4), "/u/data.old/graph.tif");
    // An unknown extension stays part of the name, and the filter's extension is added after it.
    EXPECT_EQ(GraphImageFileName("/u/graph.xyz", 5), "/u/graph.xyz.jpg");
    // Index 0, outside the list, gives jpg just like index 5.
    EXPECT_EQ(GraphImageFileName("/u/graph", 0), "/u/graph.jpg");
}

// FitPictureRect takes the picture's width and height and then the page's. It keeps the picture's
// aspect while filling 80 % of the page side that limits it. In both cases the expected offsets
// are a tenth of the fitted picture's own size: 160 and 80 for 1600 x 800, and 80 and 240 for 800
// x 2400.
TEST(FitPictureTest, EightyPercentOfThePageWithItsAspect) {
    // Twice as wide as high on a portrait page: 80 % of the width.
    PictureRect r = FitPictureRect(800, 400, 2000, 3000);
    EXPECT_DOUBLE_EQ(r.Width, 1600);
    EXPECT_DOUBLE_EQ(r.Height, 800);
    EXPECT_DOUBLE_EQ(r.X, 160);
    EXPECT_DOUBLE_EQ(r.Y, 80);
    // Taller than the page's aspect: 80 % of the height.
    r = FitPictureRect(300, 900, 2000, 3000);
    EXPECT_DOUBLE_EQ(r.Height, 2400);
    EXPECT_DOUBLE_EQ(r.Width, 800);
    EXPECT_DOUBLE_EQ(r.X, 80);
    EXPECT_DOUBLE_EQ(r.Y, 240);
    // A zero picture width yields a zero width.
    EXPECT_EQ(FitPictureRect(0, 10, 100, 100).Width, 0);
}

// ---- The commands --------------------------------------------------------------------

class FakePrintPort : public GraphPrintPort {
public:
    // The port keeps a reference to the session so it can read the data colour at the moment the
    // command calls it. The session must therefore outlive the port.
    explicit FakePrintPort(Session& s) : s_(s) {}
    // The pointer is recorded as an event, so the tests can see it set before the dialog and
    // cleared after the last step, on the cancel and failure paths as well.
    void SetBusyPointer(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    // Reports the preset outcome and hands the preset error text back through the out parameter.
    // The Failed case below expects that text in the message box.
    DialogOutcome ChoosePrinter(std::string& error) override {
        events.push_back("dialog");
        colourAtDialog = s_.colourScheme.ColData;
        error = dialogError;
        return outcome;
    }
    // An empty returned string counts as success; any other text is expected to appear in the
    // message box.
    std::string PrintGraphPage() override {
        events.push_back("print");
        colourAtPrint = s_.colourScheme.ColData;
        return printError;
    }
    // Accepted by default, so the plain tests reach the print step.
    DialogOutcome outcome = DialogOutcome::Accepted;
    std::string dialogError, printError;
    std::vector<std::string> events;
    // The data colour seen inside the dialog and inside the print step. These are compared with
    // the session's colour afterwards to show both the switch to the default colours and the
    // restore.
    std::int32_t colourAtDialog = 0, colourAtPrint = 0;

private:
    Session& s_;
};

// Every test starts with the user's own data colour, which differs from the default, and with a
// label whose check box 3 is set. That check box is what puts the label on the hard copy.
class HardCopyTest : public InteractionGraphTest {
protected:
    void SetUp() override {
        S().display.DisplayLayout = "one";
        S().colourScheme.ColData = 0x00FF00; // the user's own
        LabelGraphics_Load(S());
        S().windows.LabelGraphics.Text1 = "My filter";
        S().windows.LabelGraphics.Check.at(3) = 1;
    }
};

// The expected order is busy, dialog, print, idle. The default colours are in place before the
// dialog opens, and the user's colour is back once the command returns.
TEST_F(HardCopyTest, PrintUsesTheDefaultColoursAndTheLabel) {
    FakePrintPort port(S());
    PrintGraphics(S(), port);
    EXPECT_EQ(port.events, (std::vector<std::string>{"busy", "dialog", "print", "idle"}));
    EXPECT_EQ(port.colourAtDialog, 0x800000); // the screen shows the defaults
    EXPECT_EQ(port.colourAtPrint, 0x800000);
    EXPECT_EQ(S().colourScheme.ColData, 0x00FF00); // and gets the user's back
    EXPECT_TRUE(host.messages.empty());
    // The label was drawn before printing, and the redraw afterwards removed it.
    EXPECT_EQ(canvas.Find("My filter"), nullptr);

    // With PrintDefaultColours off, the page is printed in the user's own colour.
    S().colourScheme.PrintDefaultColours = false;
    port.events.clear();
    PrintGraphics(S(), port);
    EXPECT_EQ(port.colourAtPrint, 0x00FF00);
}

TEST_F(HardCopyTest, LabelIsOnTheGraphWhenItIsPrinted) {
    // The subclass looks at the canvas from inside the print step, the moment when the label must
    // be on the graph.
    struct LabelCheck : FakePrintPort {
        using FakePrintPort::FakePrintPort;
        TextCanvas* canvas = nullptr;
        bool labelled = false;
        std::string PrintGraphPage() override {
            labelled = canvas->Find("My filter") != nullptr;
            return FakePrintPort::PrintGraphPage();
        }
    } port(S());
    port.canvas = &canvas;
    PrintGraphics(S(), port);
    EXPECT_TRUE(port.labelled);
    // Clearing check box 3 leaves the label off the printed graph.
    S().windows.LabelGraphics.Check.at(3) = 0;
    PrintGraphics(S(), port);
    EXPECT_FALSE(port.labelled);
}

// A cancelled dialog records no print event, yet the busy pointer is still cleared and the user's
// colour restored, and no message is shown.
TEST_F(HardCopyTest, CancelledOrFailedDialogPrintsNothingAndRestores) {
    FakePrintPort port(S());
    port.outcome = DialogOutcome::Cancelled;
    PrintGraphics(S(), port);
    EXPECT_EQ(port.events, (std::vector<std::string>{"busy", "dialog", "idle"}));
    EXPECT_EQ(S().colourScheme.ColData, 0x00FF00);
    EXPECT_TRUE(host.messages.empty());

    port.events.clear();
    // A failed dialog shows the port's error text once, under the command's caption.
    port.outcome = DialogOutcome::Failed;
    port.dialogError = "No printer";
    PrintGraphics(S(), port);
    EXPECT_EQ(port.events, (std::vector<std::string>{"busy", "dialog", "idle"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No printer");
    EXPECT_EQ(host.messages[0].caption, "Print Graphics");

    // Without the default colours a cancel leaves the screen alone.
    S().colourScheme.PrintDefaultColours = false;
    port.outcome = DialogOutcome::Cancelled;
    const int freezes = canvas.freezeCount;
    PrintGraphics(S(), port);
    EXPECT_EQ(canvas.freezeCount, freezes);
}

// When the print step returns text, that text becomes the message, and the colours are restored
// all the same.
TEST_F(HardCopyTest, APrinterFailureIsReported) {
    FakePrintPort port(S());
    port.printError = "The printer is out of paper";
    PrintGraphics(S(), port);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "The printer is out of paper");
    EXPECT_EQ(S().colourScheme.ColData, 0x00FF00);
}

// Records what the dialog was shown and every write. During each write it also looks at the canvas
// to see whether the label is on the graph; with a null canvas that look is skipped.
class FakeSavePort : public GraphSavePort {
public:
    // The preset choice carries the outcome, the chosen name and the filter index; everything the
    // save command does next depends on it.
    SaveChoice ChooseImageFile(const std::string& filter, int filterIndex,
                               const std::string& initialDir) override {
        shownFilter = filter;
        shownIndex = filterIndex;
        shownDir = initialDir;
        return choice;
    }
    // The quality reaches the writer with each call, and the tests expect 85.
    std::string WriteGraphImage(const std::string& fileName, ImageFileType type,
                                int quality) override {
        written.push_back(fileName);
        types.push_back(type);
        qualities.push_back(quality);
        labelled = canvas && canvas->Find("My filter") != nullptr;
        return error;
    }
    SaveChoice choice;
    std::string error;
    std::string shownFilter, shownDir;
    int shownIndex = 0;
    std::vector<std::string> written;
    std::vector<ImageFileType> types;
    std::vector<int> qualities;
    TextCanvas* canvas = nullptr;
    bool labelled = false;
};

// The dialog opens in the user's data folder with the JPEG filter, index 5, preselected. The
// chosen .PNG name is written as PNG although filter 1 was selected, and the label is on the graph
// only during the write.
TEST_F(HardCopyTest, SaveWritesTheTypeOfTheExtensionWithTheLabel) {
    S().paths.UserDataDir = "/home/u/Documents/Veskworks/VeskVNA2";
    FakeSavePort port;
    port.canvas = &canvas;
    port.choice = {DialogOutcome::Accepted, "/tmp/graph.PNG", 1, {}};
    SaveGraphics(S(), port);
    // The filter is a list of text and pattern pairs, each ended by '|', in the order that gives
    // indices 1 to 5.
    EXPECT_EQ(port.shownFilter,
              "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|GIF_files(*.gif)|*.gif|TIF_files(*."
              "tif)|*.tif|JPEG_files(*.jpg)|*.jpg|");
    EXPECT_EQ(port.shownIndex, 5);
    EXPECT_EQ(port.shownDir, "/home/u/Documents/Veskworks/VeskVNA2");
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(port.written[0], "/tmp/graph.PNG");
    EXPECT_EQ(port.types[0], ImageFileType::Png);
    EXPECT_EQ(port.qualities[0], 85);
    EXPECT_TRUE(port.labelled);
    EXPECT_EQ(canvas.Find("My filter"), nullptr); // gone from the screen afterwards
    EXPECT_TRUE(host.messages.empty());
}

// A name without an extension gets the chosen filter's, here index 3, gif. A write error is shown
// with the full name and the writer's text on a second line, under an exclamation icon.
TEST_F(HardCopyTest, SaveAddsTheFilterExtensionAndReportsFailures) {
    FakeSavePort port;
    port.choice = {DialogOutcome::Accepted, "/nonexistent-dir/graph", 3, {}};
    port.error = "Permission denied";
    SaveGraphics(S(), port);
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(port.written[0], "/nonexistent-dir/graph.gif");
    EXPECT_EQ(port.types[0], ImageFileType::Gif);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "The graph could not be saved as /nonexistent-dir/graph.gif.\r\nPermission denied");
    EXPECT_EQ(host.messages[0].caption, "Save Graphics");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);

    // Cancel: nothing, silently.
    port.written.clear();
    // Cancel writes nothing and adds no message, so the count stays at the one from before.
    port.choice = {DialogOutcome::Cancelled, "", 5, {}};
    SaveGraphics(S(), port);
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(host.messages.size(), 1u);
}

// Only graph.jpg exists, not the chosen name itself, so the question is about the name with the
// added extension. Answering No writes nothing; answering Yes writes the file.
TEST_F(HardCopyTest, AnExtendedNameThatExistsIsConfirmed) {
    const TempDir dir;
    const std::string base = dir.File("graph");
    std::ofstream(base + ".jpg") << "old";
    FakeSavePort port;
    port.choice = {DialogOutcome::Accepted, base, 5, {}};
    // The answer the host gives to the overwrite question.
    host.msgAnswers = {MsgResult::No};
    SaveGraphics(S(), port);
    EXPECT_TRUE(port.written.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::YesNo);
    host.msgAnswers = {MsgResult::Yes};
    SaveGraphics(S(), port);
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(port.written[0], base + ".jpg");
}

} // namespace
} // namespace vesk::test
