// One reset for the host's services around commands and the user interface, each of which
// keeps its state in its own file.

void draxelResetBlockEditor();
void draxelResetCommandState();
void draxelResetWaitCursor();
void draxelResetContextMenus();
void draxelResetMTextEditor();
void draxelResetSelectionPrompts();

void draxelResetHostServices() {
    draxelResetCommandState();
    draxelResetBlockEditor();
    draxelResetWaitCursor();
    draxelResetContextMenus();
    draxelResetMTextEditor();
    draxelResetSelectionPrompts();
}
