#pragma once
// Return and Enter press the focused button, chip, row, switch or menu item of the kit exactly as
// Space does: Qt Quick's buttons take only Space, so Tab and Return alone could not drive the
// application. The key reaches the control as Space (pressed look, check, click, its action, a
// menu closing after its item), and goes on to the items below it when the control does not take
// it, as Return would. Keys with modifiers other than the keypad's are left alone.
// Install once per process, after the application exists (QmlEngineSetup::prepareApplication does).

namespace brivel {

struct ButtonKeys {
    static void install();
};

}  // namespace brivel
