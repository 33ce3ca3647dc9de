/*
 * Exercises project templates from end to end: the file name rules, saving the current project as
 * a template, listing the folder and starting a new project from a picked row. Most dialog steps
 * run without a user: a test puts a function in the rig's prompts.answerDialog, the program calls
 * it with the dialog's content, and the number it returns is the dialog's result, 1 to go on and 0
 * to cancel. The prompts also record the dialogs, questions, warnings and file choosers, which the
 * tests compare afterwards. The browser fills its list on a thread, so whatever reads the rows
 * must first pump messages until there are some.
 */
#include "app/AutoSave.h"
#include "app/NewTemplateComponent.h"
#include "app/ProjectFile.h"
#include "app/ProjectTemplates.h"
#include "app/QvProjectTestRig.h"
#include "common/ChildNamed.h"
#include "app/RecentProjects.h"
#include "app/TemplateBrowser.h"
#include "engine/Identifiers.h"
#include "engine/SettingsFolder.h"
#include "common/ProjectWaits.h"

using namespace QvProjectTestRig;

namespace
{
    template <typename Type>
    Type* findChild (juce::Component& parent, const juce::String& name)
    {
        return directChildNamed<Type> (parent, name);
    }

    /** Types into the "New Template" box and presses the button as a user would. */
    std::function<int (juce::Component&)> fillTemplateBox (const juce::String& name, const juce::String& description,
                                                           int result = 1)
    {
        // Captures by copy, because the function is kept in answerDialog and runs only when the
        // program opens the dialog, after the caller's temporary strings are gone.
        return [=] (juce::Component& content)
        {
            auto* box = dynamic_cast<NewTemplateComponent*> (&content);

            if (box == nullptr)
            {
                // ADD_FAILURE and not an ASSERT, which returns without a value and so can't be
                // used in a function returning int. The 0 then cancels the dialog, so the test
                // goes on instead of hanging in it.
                ADD_FAILURE() << "not the template box";
                return 0;
            }

            findChild<juce::TextEditor> (*box, "nameEditor")->setText (name);
            findChild<juce::TextEditor> (*box, "descEditor")->setText (description);
            return result;
        };
    }

    /** Waits for the browser's listing, then selects the named row (none for an
        empty name) and ends with the result. */
    std::function<int (juce::Component&)> pickTemplate (const juce::String& rowName, int result = 1)
    {
        return [=] (juce::Component& content)
        {
            auto* browser = dynamic_cast<TemplateBrowser*> (&content);

            // The rows arrive from the browser's thread, so messages are pumped here, inside the
            // dialog's own call. A finished listing has at least the "Empty Project" row, so a
            // count above 0 means it is there.
            if (browser == nullptr || ! pumpUntil ([browser] { return browser->getNumRows() > 0; }))
            {
                ADD_FAILURE() << "no template list";
                return 0;
            }

            const auto& list = browser->getTemplateList();

            // A name that matches no row selects nothing and raises no failure here; the dialog
            // still ends with the given result.
            for (int i = 0; i < list.getNumChildren(); ++i)
                if (rowName.isNotEmpty() && list.getChild (i)["Name"].toString() == rowName)
                    findChild<juce::ListBox> (*browser, "templateList")->selectRow (i);

            return result;
        };
    }

    juce::StringArray rowNames (const juce::ValueTree& list)
    {
        juce::StringArray names;

        for (const auto& row : list)
            names.add (row["Name"].toString());

        return names;
    }
}

class Templates : public ProjectTest
{
protected:
    juce::File templateFolder() const       { return ProjectTemplates::getFolder(); }

    /** Every file below the test's settings and project folders. */
    int countFilesNamed (const juce::String& pattern) const
    {
        // Searches both folders recursively, so a file that landed one level up or in a subfolder
        // is counted too.
        return configHome.findChildFiles (juce::File::findFiles, true, pattern).size()
                + folder.findChildFiles (juce::File::findFiles, true, pattern).size();
    }
};

//==============================================================================
TEST_F (Templates, TheFolderIsTemplatesInTheSettingsFolder)
{
    EXPECT_EQ (templateFolder(), getSettingsFolder().getChildFile ("Templates"));
    EXPECT_TRUE (templateFolder().isAChildOf (configHome));
    EXPECT_EQ (ProjectTemplates::getTemplateFile ("Live Rig"), templateFolder().getChildFile ("Live Rig.RACK2"));
}

TEST_F (Templates, ANameThatWouldLeaveTheFolderIsRefused)
{
    // These are names that could point elsewhere once joined to a folder: JUCE takes a child path
    // starting with "/" or "~" as absolute and resolves "..", and a backslash separates folders on
    // Windows. A refusal is an empty juce::File, which callers must check for before writing.
    for (auto name : { "", ".", "..", "../Escape", "a/b", "/tmp/Absolute", "~/Home", "~Home", "a\\b",
                       "tab\there", "new\nline" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (ProjectTemplates::getTemplateFile (name), juce::File());
    }

    // Two leading dots are fine when more of the name follows, and a name that already has an
    // extension is accepted. Just the parent folder is compared, so the exact file name is left
    // open here.
    for (auto name : { "Live Rig", "..Dots", "Show.rack2", "Ünïcode" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (ProjectTemplates::getTemplateFile (name).getParentDirectory(), templateFolder());
    }
}

TEST_F (Templates, SaveAsTemplateWritesATemplateAndLeavesTheProjectAsItWas)
{
    Rig rig;
    const auto file = folder.getChildFile ("Show.rack2");
    // The project's own description, a file, an extra chain and the changed flag are set up first,
    // so that each can be seen to survive the saving of a template.
    rig.project().setDescription ("own description");
    ASSERT_TRUE (rig.saveAs (file));
    ASSERT_NE (rig.core().getChainManager().createChain ("Strings"), nullptr);
    rig.project().setChanged();
    // Taken after the project's own save, so any difference later could only come from saving the
    // template.
    const auto recent = bytesOf (rig.project().getRecentProjects().getListFile());
    // With no folder yet, the first save as a template has to create it.
    ASSERT_FALSE (templateFolder().exists());

    rig.prompts.answerDialog = fillTemplateBox ("Live Rig", "Two\nlines");
    EXPECT_TRUE (rig.saveAsTemplate());

    EXPECT_EQ (rig.prompts.dialogs, juce::StringArray ("New Template"));
    const auto saved = templateFolder().getChildFile ("Live Rig.RACK2");
    const auto read = ProjectFile::read (saved);
    ASSERT_EQ (read.status, ProjectFile::ReadStatus::ok);
    EXPECT_TRUE ((bool) read.tree[IDs::isTemplate]);
    // The box's text goes into the template's file, while the open project keeps "own
    // description", as checked below. The line break must survive the writing and reading.
    EXPECT_EQ (read.tree[IDs::description].toString(), "Two\nlines");
    EXPECT_EQ (read.tree.getChildWithName (IDs::Chains).getNumChildren(), 1);

    EXPECT_EQ (rig.project().getProjectFile(), file);
    EXPECT_EQ (rig.project().getDescription(), "own description");
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
    EXPECT_EQ (bytesOf (rig.project().getRecentProjects().getListFile()), recent);

    // The same name again overwrites without a question; an empty name is "New Template".
    rig.prompts.answerDialog = fillTemplateBox ("Live Rig", "second");
    EXPECT_TRUE (rig.saveAsTemplate());
    EXPECT_EQ (ProjectFile::read (saved).tree[IDs::description].toString(), "second");

    // Two spaces count as an empty name, because the box trims what was typed.
    rig.prompts.answerDialog = fillTemplateBox ("  ", "");
    EXPECT_TRUE (rig.saveAsTemplate());
    EXPECT_TRUE (templateFolder().getChildFile ("New Template.RACK2").existsAsFile());

    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());

    // Cancel writes nothing.
    rig.prompts.answerDialog = fillTemplateBox ("Cancelled", "", 0);
    EXPECT_FALSE (rig.saveAsTemplate());
    // Two files remain from four calls: "Live Rig", written twice to the same file, and "New
    // Template". The cancelled one added none.
    EXPECT_EQ (templateFolder().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (Templates, SaveAsTemplateRefusesANameThatWouldLeaveTheFolder)
{
    Rig rig;

    for (auto name : { "../Escape", "sub/Name", "/tmp/CorvaneAbsolute", "~/CorvaneHome", ".." })
    {
        SCOPED_TRACE (name);
        // Cleared for each name, so that entry 0 below is the warning for this name and the count
        // of 1 holds in every pass.
        rig.prompts.warnings.clear();
        rig.prompts.answerDialog = fillTemplateBox (name, "");

        EXPECT_FALSE (rig.saveAsTemplate());
        ASSERT_EQ (rig.prompts.warnings.size(), 1);
        // The rig stores a warning as its title and its text with "|" between them.
        EXPECT_EQ (rig.prompts.warnings[0], "Can't save template|\"" + juce::String (name)
                                               + "\" is not a file name in the template folder.");
    }

    EXPECT_EQ (countFilesNamed ("*.RACK2"), 0);
    // These two places lie outside the folders searched above, so they are looked at directly.
    // JUCE expands the "~" to the user's home folder.
    EXPECT_FALSE (juce::File ("/tmp/CorvaneAbsolute.RACK2").exists());
    EXPECT_FALSE (juce::File ("~/CorvaneHome.RACK2").exists());
    // Directories count as well, since "sub/Name" could have left an empty "sub" behind even with
    // no file written.
    EXPECT_EQ (templateFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

//==============================================================================
TEST_F (Templates, TheListHasEmptyProjectThenEveryFileWithNameAndDescription)
{
    ASSERT_TRUE (templateFolder().createDirectory());
    const auto rigFile = templateFolder().getChildFile ("Live Rig.RACK2");
    ASSERT_TRUE (ProjectFile::write (ProjectFile::createRoot ("Two chains", true), rigFile).wasOk());

    juce::Array<juce::File> files;
    files.add (rigFile);

    // None of these is a project, yet each must get a row: buildList() neither filters by
    // extension nor drops files it can't read. "archive" is a plain file without an extension.
    for (auto name : { "notes.txt", ".hidden.RACK2", "archive", ".RACK2" })
    {
        auto f = templateFolder().getChildFile (name);
        ASSERT_TRUE (f.replaceWithText ("not a project"));
        files.add (f);
    }

    const auto list = ProjectTemplates::buildList (files);

    EXPECT_EQ (list.getType().toString(), "templateList");
    // Rows follow the order of the array passed in, after the fixed first one. The extension is
    // cut off, so "notes.txt" gives "notes" and ".hidden.RACK2" gives ".hidden"; ".RACK2" would
    // have nothing left and keeps its whole name.
    EXPECT_EQ (rowNames (list), juce::StringArray ({ "Empty Project", "Live Rig", "notes", ".hidden", "archive", ".RACK2" }));
    // The empty path is what marks the row that stands for no template.
    EXPECT_EQ (list.getChild (0)["Path"].toString(), "");

    const auto liveRig = list.getChild (1);
    EXPECT_EQ (liveRig.getType().toString(), "template");
    EXPECT_EQ (liveRig["description"].toString(), "Two chains");
    EXPECT_TRUE ((bool) liveRig[IDs::isTemplate]);
    EXPECT_EQ (liveRig["Path"].toString(), rigFile.getFullPathName());

    const auto notes = list.getChild (2);
    EXPECT_FALSE (notes.hasProperty ("description"));
    // The two are Name and Path. A file that can't be read as a project gets no description or
    // template flag, where the real template's row has both.
    EXPECT_EQ (notes.getNumProperties(), 2);
    EXPECT_EQ (notes["Path"].toString(), files[1].getFullPathName());
}

TEST_F (Templates, TheBrowserListsTheFolderOnItsThreadAndGivesTheSelectedFile)
{
    ASSERT_TRUE (templateFolder().createDirectory());
    const auto rigFile = templateFolder().getChildFile ("Live Rig.RACK2");
    ASSERT_TRUE (ProjectFile::write (ProjectFile::createRoot ("Two chains", true), rigFile).wasOk());
    ASSERT_TRUE (templateFolder().getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (templateFolder().getChildFile (".hidden.RACK2").replaceWithText ("x"));
    // A subfolder must not show up as a row, which the comparison of names below covers.
    ASSERT_TRUE (templateFolder().getChildFile ("Sub").createDirectory());

    TemplateBrowser browser;
    EXPECT_EQ (browser.getWidth(), 400);
    EXPECT_EQ (browser.getHeight(), 400);
    ASSERT_TRUE (pumpUntil ([&] { return browser.getNumRows() > 0; }));

    // Row 0 is fixed, but the order in which a folder's files are found is not, so the first name
    // is checked and removed and the others are sorted before comparing.
    auto names = rowNames (browser.getTemplateList());
    EXPECT_EQ (names[0], "Empty Project");
    names.remove (0);
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "Live Rig", "notes" }));

    auto* list = findChild<juce::ListBox> (browser, "templateList");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getRowHeight(), 48);
    EXPECT_EQ (browser.getSelectedTemplateFile(), juce::File());

    list->selectRow (0);
    // Selecting "Empty Project" gives the same empty file as selecting nothing, so a caller of
    // getSelectedTemplateFile() can't tell the two apart and treats both as a new, empty project.
    EXPECT_EQ (browser.getSelectedTemplateFile(), juce::File());

    // The row's position depends on the order of the files in the folder, so it is searched for by
    // name, starting after "Empty Project".
    for (int i = 1; i < browser.getNumRows(); ++i)
    {
        if (browser.getTemplateList().getChild (i)["Name"] == "Live Rig")
        {
            list->selectRow (i);
            EXPECT_EQ (browser.getSelectedTemplateFile(), rigFile);
        }
    }
}

TEST_F (Templates, WithoutAFolderTheBrowserListsOnlyEmptyProject)
{
    TemplateBrowser browser;
    // Even with no folder the listing has to finish with one row, or waits of this kind would run
    // out of time.
    ASSERT_TRUE (pumpUntil ([&] { return browser.getNumRows() > 0; }));
    EXPECT_EQ (rowNames (browser.getTemplateList()), juce::StringArray ("Empty Project"));
}

TEST_F (Templates, RowsAreDarkWithALighterSelectionAndABlackOutline)
{
    TemplateBrowser browser;
    ASSERT_TRUE (pumpUntil ([&] { return browser.getNumRows() > 0; }));

    for (bool selected : { false, true })
    {
        SCOPED_TRACE (selected ? "selected" : "not selected");
        juce::Image image (juce::Image::ARGB, 300, 48, true);

        {
            // The inner block ends the Graphics object before the pixels are read, so that all
            // drawing has reached the image.
            juce::Graphics g (image);
            browser.paintListBoxItem (0, g, 300, 48, selected);
        }

        // The selection colour is laid over the row's grey at 127/255, about half. Red goes from
        // 60 towards 169 and ends near 114, blue from 60 towards 194 and ends near 127; the
        // tolerance of 2 leaves room for rounding.
        const auto fill = selected ? juce::Colour (0xff3c3c3c).interpolatedWith (juce::Colour (0xffa9b3c2), 127.0f / 255.0f)
                                   : juce::Colour (0xff3c3c3c);
        const auto inside = image.getPixelAt (290, 40);
        EXPECT_NEAR (inside.getRed(), fill.getRed(), 2);
        EXPECT_NEAR (inside.getBlue(), fill.getBlue(), 2);
        // The corner pixel must be almost black on an unselected row and must not be on a selected
        // one, so one comparison covers both passes.
        EXPECT_EQ (image.getPixelAt (0, 0).getBrightness() < 0.05f, ! selected);
    }
}

TEST_F (Templates, TheButtonsEndTheDialogWithOneOrZero)
{
    struct Case { const char* button; int result; };

    for (auto c : { Case { "newButton", 1 }, Case { "cancelButton", 0 }, Case { "btnSave", 1 }, Case { "btnCancel", 0 } })
    {
        SCOPED_TRACE (c.button);
        // The browser's button names end in "Button" and the template box's start with "btn", so
        // the name alone tells which of the two to create.
        const bool isBrowser = juce::String (c.button).endsWith ("Button");
        std::unique_ptr<juce::Component> content;

        if (isBrowser)
            content = std::make_unique<TemplateBrowser>();
        else
            content = std::make_unique<NewTemplateComponent>();

        // Stands in for the dialog window: the parent is modal, not the content, so the button has
        // to end the modal state of the component that holds it.
        juce::Component window;
        window.setSize (content->getWidth(), content->getHeight());
        window.addAndMakeVisible (*content);

        // -1 is neither of the two results, so the wait below can tell that the callback has run.
        int result = -1;
        window.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));

        auto* button = findChild<juce::Button> (*content, c.button);
        ASSERT_NE (button, nullptr);
        // triggerClick() posts the click as a message, so nothing has happened yet when it returns
        // and the messages must be pumped.
        button->triggerClick();

        EXPECT_TRUE (pumpUntil ([&] { return result != -1; }));
        EXPECT_EQ (result, c.result);
        EXPECT_FALSE (window.isCurrentlyModal());
        window.removeChildComponent (content.get());
    }
}

TEST_F (Templates, TheTemplateBoxGivesTheTypedTextAndNamesItsChildren)
{
    NewTemplateComponent box;
    EXPECT_EQ (box.getWidth(), 400);
    EXPECT_EQ (box.getHeight(), 200);
    EXPECT_EQ (box.getTemplateName(), "New Template");
    EXPECT_EQ (box.getDescription(), "");

    juce::StringArray names;

    for (auto* child : box.getChildren())
        names.add (child->getName());

    // The names are compared in child order, so adding, renaming or moving a child changes this
    // list. The other tests find the editors and buttons by these names.
    EXPECT_EQ (names, juce::StringArray ({ "nameEditor", "nameLabel", "descEditor", "descLabel", "new label",
                                           "btnSave", "btnCancel" }));

    auto* desc = findChild<juce::TextEditor> (box, "descEditor");
    EXPECT_TRUE (desc->isMultiLine());
    EXPECT_TRUE (desc->getReturnKeyStartsNewLine());

    findChild<juce::TextEditor> (box, "nameEditor")->setText ("  Live Rig ");
    desc->setText ("first\nsecond ");
    // The name loses its outer spaces, as it becomes a file name; the description is kept exactly,
    // with its line break and trailing space.
    EXPECT_EQ (box.getTemplateName(), "Live Rig");
    EXPECT_EQ (box.getDescription(), "first\nsecond ");
}

//==============================================================================
TEST_F (Templates, ANewProjectFromATemplateIsUntitledAndLeavesTheTemplateAlone)
{
    Rig rig;
    ASSERT_NE (rig.core().getChainManager().createChain ("From Template"), nullptr);
    rig.project().setChanged (false);
    rig.prompts.answerDialog = fillTemplateBox ("Live Rig", "A rig");
    ASSERT_TRUE (rig.saveAsTemplate());
    const auto templateFile = templateFolder().getChildFile ("Live Rig.RACK2");
    const auto templateBytes = bytesOf (templateFile);

    const auto file = folder.getChildFile ("Show.rack2");
    // Gives the open project a file and a place in the recent list. Without that, the checks below
    // for no project file and an unchanged recent list would prove little.
    ASSERT_TRUE (rig.saveAs (file));
    const auto recentCount = rig.project().getNumRecentProjects();

    rig.prompts.dialogs.clear();
    rig.prompts.answerDialog = pickTemplate ("Live Rig");
    rig.project().newProject();
    ProjectWaits::settle (rig.project());

    EXPECT_EQ (rig.prompts.dialogs, juce::StringArray ("New Project"));
    EXPECT_EQ (rig.core().getChainManager().getNumChains(), 1);
    // "A rig" was typed only into the template box, so finding it here shows that the template was
    // loaded.
    EXPECT_EQ (rig.project().getDescription(), "A rig");
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
    EXPECT_EQ (rig.project().getProjectName(), "No Project");
    // The loaded content counts as unchanged although it has no file of its own.
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    EXPECT_EQ (rig.project().getNumRecentProjects(), recentCount);
    EXPECT_EQ (rig.project().getRecentProjectFile (0), file);

    // Saving asks for a file and never writes over the template.
    rig.prompts.choosers.clear();
    // With no project file, saving has to open a chooser, recorded as title, pattern and overwrite
    // warning. No file comes back from it, so the save returns false.
    EXPECT_FALSE (ProjectWaits::saveProjectNow (rig.project()));
    EXPECT_EQ (rig.prompts.choosers, juce::StringArray ("Save project|*.rack2|warn"));
    // An auto-save tick must leave the template's bytes alone and put no backup folder among the
    // templates.
    ProjectWaits::tickNow (rig.project().getAutoSave());
    EXPECT_EQ (bytesOf (templateFile), templateBytes);
    EXPECT_FALSE (templateFolder().getChildFile ("AutoBackup").exists());
}

TEST_F (Templates, ANewProjectIsEmptyForEmptyProjectNoSelectionOrNoFolder)
{
    struct Case { const char* name; bool makeFolder; const char* row; int dialogResult; bool emptied; bool asked; };
    // emptied says whether the current project is expected to be replaced, asked whether the
    // browser is expected to open. Cancelling keeps the project as it was; with no template folder
    // the browser is skipped and the project is emptied straight away.
    const Case cases[] =
    {
        { "Empty Project",  true,  "Empty Project", 1, true,  true },
        { "no selection",   true,  "",              1, true,  true },
        { "browser cancelled", true, "Live Rig",    0, false, true },
        { "no folder",      false, "",              1, true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share the fixture's folders, so templates saved by an earlier case are
        // removed; "no folder" depends on it.
        templateFolder().deleteRecursively();

        Rig rig;

        if (c.makeFolder)
        {
            rig.prompts.answerDialog = fillTemplateBox ("Live Rig", "");
            ASSERT_TRUE (rig.saveAsTemplate());
        }

        // One chain and a saved file give the project something to lose: after an emptying there
        // are 0 chains and no file, after a cancel still 1 chain and Show.rack2.
        ASSERT_NE (rig.core().getChainManager().createChain ("Current"), nullptr);
        const auto file = folder.getChildFile ("Show.rack2");
        ASSERT_TRUE (rig.saveAs (file));

        rig.prompts.dialogs.clear();
        rig.prompts.answerDialog = pickTemplate (c.row, c.dialogResult);
        rig.project().newProject();
        ProjectWaits::settle (rig.project());

        EXPECT_EQ (rig.prompts.dialogs, c.asked ? juce::StringArray ("New Project") : juce::StringArray());
        EXPECT_EQ (rig.core().getChainManager().getNumChains(), c.emptied ? 0 : 1);
        EXPECT_EQ (rig.project().getProjectFile(), c.emptied ? juce::File() : file);
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    }
}

TEST_F (Templates, AFileInTheFolderThatIsNoProjectGivesTheLoadWarning)
{
    Rig rig;
    ASSERT_TRUE (templateFolder().createDirectory());
    // The browser lists any file, so this one can be picked as "notes"; that it is no project
    // shows only when it is loaded.
    ASSERT_TRUE (templateFolder().getChildFile ("notes.txt").replaceWithText ("not a project"));

    rig.prompts.answerDialog = pickTemplate ("notes");
    rig.project().newProject();
    ProjectWaits::settle (rig.project());

    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_EQ (rig.prompts.warnings[0], "Can't load project|The file notes can not be loaded. Not a valid project file");
    // The failed load must not leave the picked file as the project's own, or a later save would
    // go into the template folder.
    EXPECT_EQ (rig.project().getProjectFile(), juce::File());
}
