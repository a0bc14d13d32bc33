/*
 * Maps a key and its modifiers to a KeyAction for three places: the file list, the name field and
 * the tab's other widgets. The window-level map answers the folder keys itself. It passes the
 * list's keys through list_key_action with to_list set, so the list takes the focus before acting.
 * With an empty list, only the folder keys and Ctrl+K act there.
 */
#include "renamer/key_map.h"

namespace renamer {

namespace {

// Keys act only with exactly the modifiers given; the keypad's flag does not count.
Qt::KeyboardModifiers plain(Qt::KeyboardModifiers modifiers) {
    return modifiers & ~Qt::KeypadModifier;
}

}  // namespace

// Space is decided first because it is the only key whose modifiers choose between actions: plain,
// Ctrl and Shift give three marking actions, and any other mix gives None.
KeyAction list_key_action(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers mods = plain(modifiers);
    if (key == Qt::Key_Space) {
        if (mods == Qt::NoModifier) {
            return KeyAction::MarkAndDown;
        }
        if (mods == Qt::ControlModifier) {
            return KeyAction::ToggleMark;
        }
        if (mods == Qt::ShiftModifier) {
            return KeyAction::MarkRange;
        }
        return KeyAction::None;
    }
    // Ctrl+K must be matched before the modifier gate below; plain K falls through to NewFolder in
    // the switch.
    if (mods == Qt::ControlModifier && key == Qt::Key_K) {
        return KeyAction::NewFolderAndMove;
    }
    // Every remaining key acts only with no modifier, so Shift+D or Ctrl+A return None and the
    // list's ordinary handling takes them.
    if (mods != Qt::NoModifier) {
        return KeyAction::None;
    }
    switch (key) {
        case Qt::Key_Up:
            return KeyAction::CursorUp;
        case Qt::Key_Down:
            return KeyAction::CursorDown;
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return KeyAction::CursorJump;
        case Qt::Key_A:
            return KeyAction::MarkAll;
        case Qt::Key_Escape:
            return KeyAction::ClearMarks;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Right:
            return KeyAction::Enter;
        case Qt::Key_Left:
            return KeyAction::GoUp;
        case Qt::Key_R:
            return KeyAction::Rename;
        case Qt::Key_D:
            return KeyAction::Delete;
        case Qt::Key_M:
            return KeyAction::Move;
        case Qt::Key_K:
            return KeyAction::NewFolder;
        case Qt::Key_F:
            return KeyAction::OpenFolder;
        case Qt::Key_P:
            return KeyAction::OpenProject;
        default:
            return KeyAction::None;
    }
}

// Only plain Up, Down and Escape are taken; Return and every modified key go to the field's own
// handling.
KeyAction name_field_key_action(int key, Qt::KeyboardModifiers modifiers) {
    if (plain(modifiers) != Qt::NoModifier) {
        return KeyAction::None;
    }
    switch (key) {
        case Qt::Key_Up:
            return KeyAction::ApplyNameAndUp;
        case Qt::Key_Down:
            return KeyAction::ApplyNameAndDown;
        case Qt::Key_Escape:
            return KeyAction::CancelName;
        default:
            return KeyAction::None;
    }
}

WindowKey window_key_action(int key, Qt::KeyboardModifiers modifiers, bool list_empty) {
    const Qt::KeyboardModifiers mods = plain(modifiers);
    // Folder-level keys work even with an empty list and need no row, so to_list is false and the
    // focus stays where it is.
    if (mods == Qt::NoModifier) {
        switch (key) {
            case Qt::Key_F:
                return {KeyAction::OpenFolder, false};
            case Qt::Key_P:
                return {KeyAction::OpenProject, false};
            case Qt::Key_K:
                return {KeyAction::NewFolder, false};
            case Qt::Key_Left:
                return {KeyAction::GoUp, false};
            default:
                break;
        }
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_K) {
        return {KeyAction::NewFolderAndMove, true};
    }
    // With no rows nothing below could act, so the key gets the default {None, false}.
    if (list_empty) {
        return {};
    }
    // The raw modifiers are passed on; list_key_action strips the keypad flag itself and maps an
    // unlisted mix such as Alt+Space to None, giving {None, true}.
    if (key == Qt::Key_Space) {
        return {list_key_action(key, modifiers), true};
    }
    if (mods != Qt::NoModifier) {
        return {};
    }
    // Only this subset of list keys is forwarded from other widgets; Home, End, the page keys and
    // Return give the default {None, false}, and Left was already taken above as GoUp.
    switch (key) {
        case Qt::Key_D:
        case Qt::Key_R:
        case Qt::Key_M:
        case Qt::Key_A:
        case Qt::Key_Escape:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return {list_key_action(key, modifiers), true};
        default:
            return {};
    }
}

}  // namespace renamer
