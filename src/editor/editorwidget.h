#pragma once

#include "app/toolpage.h"

class EditorSelectionWidget;
class EditorWorkspace;

// The NBT editor's page: the world and file chooser while no workspace is
// open, otherwise one editor workspace per chosen world or NBT file in its
// own view (resizable sidebar, file entries in the open-world menu), switched
// by the combo box in the view's sidebar. A single file's entry is named
// after the chosen file ("New File" for a new one) and shows the file
// picture; a save that returned true posts "The file has been saved!" for a
// single file, "The world has been saved!" for a world. GUI thread only.
class EditorWidget : public ToolPage
{
    Q_OBJECT
public:
    explicit EditorWidget(QWidget* parent = nullptr);

    // The editor workspace of entry `index`, null outside
    // 0..workspaceCount()-1.
    EditorWorkspace* editorWorkspaceAt(int index) const;

    EditorSelectionWidget* selectionWidget;

protected:
    QString workspaceName(int platform, const QString& worldPath) const override;
    QIcon workspaceIcon(int platform) const override;
    QString savedText(int platform) const override;
};
