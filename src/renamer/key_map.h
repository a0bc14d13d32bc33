#pragma once

#include <Qt>

// The rename tab's one key map: which key does what, in the list, in the name field and
// from the other widgets of the tab. The window carries the actions out in one place.
namespace renamer {

enum class KeyAction {
    None,
    CursorUp,     // one visible row up, wrapping
    CursorDown,   // one visible row down, wrapping
    CursorJump,   // Home, End, Page Up, Page Down over visible rows
    MarkAndDown,  // toggle the mark, then the next visible row below (no wrap)
    ToggleMark,
    MarkRange,  // from the anchor to the cursor
    MarkAll,
    ClearMarks,
    Enter,  // enter the folder, go up, or rename the photo
    GoUp,
    Rename,
    Delete,
    Move,
    NewFolder,
    NewFolderAndMove,
    OpenFolder,
    OpenProject,
    ApplyNameAndUp,    // name field: apply, then the cursor up
    ApplyNameAndDown,  // name field: apply, then the cursor down
    CancelName,        // name field: the proposed name back, focus to the list
};

// With the focus in the list. None: the list's ordinary handling.
KeyAction list_key_action(int key, Qt::KeyboardModifiers modifiers);

// In the name field. None: the field's ordinary handling (Return is the field's own).
KeyAction name_field_key_action(int key, Qt::KeyboardModifiers modifiers);

// A key that reached the window from another widget of the tab (not a text field or a
// choice, which keep their keys). to_list: the list takes the focus first.
struct WindowKey {
    KeyAction action = KeyAction::None;
    bool to_list = false;
};
WindowKey window_key_action(int key, Qt::KeyboardModifiers modifiers, bool list_empty);

}  // namespace renamer
