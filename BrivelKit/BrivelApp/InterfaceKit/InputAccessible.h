#pragma once
// The accessibility bus's view of the controls that take typed text or a value: text fields, text
// areas and sliders. Qt Quick's own interface for them reads a disabled control as enabled; this
// one reads out
//  - the role the item declares (a text field is editable text, a slider a slider);
//  - its name, description and, for text, the text itself (a password field's only as the dots
//    it shows);
//  - its states: disabled, focusable and focused; for text also editable or read-only,
//    multi-line, password;
//  - for text: the text interface (characters, the cursor, the selection, where each character
//    is on the screen);
//  - for a slider: the value interface (value, minimum, maximum, step), whose new value moves the
//    slider as a drag does, and the increase and decrease actions, which step it as the arrow
//    keys do; a disabled slider ignores both;
//  - the action of taking the keyboard focus, for a control that can.
// Its place in the tree, its window and its rectangle are the item's, as for any Qt Quick item.
// Install once per process, after the application exists (QmlEngineSetup::prepareApplication does).

namespace brivel {

struct InputAccessible {
    static void install();
};

}  // namespace brivel
