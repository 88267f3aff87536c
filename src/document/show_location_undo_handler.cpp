/*
 * Records a switch of the location display as one byte and takes it back on undo. Applying a
 * record first writes the opposite one and then switches the display, so undo and redo keep
 * alternating through the same code.
 */
#include "document/show_location_undo_handler.h"

#include "document/doc_info.h"
#include "document/location_document_reactor.h"

ShowMyLocationUndoHandler& ShowMyLocationUndoHandler::instance() {
    static ShowMyLocationUndoHandler handler;
    return handler;
}

void ShowMyLocationUndoHandler::write(KvDbVrgFiler* filer, const void* data) {
    if (!filer || !data) return;
    filer->writeUInt8(*static_cast<const uint8_t*>(data));
}

void ShowMyLocationUndoHandler::apply(KvDbVrgFiler* filer, KvDbDatabase* db) {
    uint8_t state = 0;
    if (!filer || filer->readUInt8(&state) != Drxl::eOk) state = 0;
    KvGeoLocationDocumentReactor* reactor = KvGeoLocationDocumentReactor::instance();
    KvApDocument* document = kvDocManagerPtr()->document(db);
    if (!reactor || !document) return;
    if (state == 0) {
        // A recorded switch-off (0) is taken back by switching on, so the new record carries 1;
        // applying that one later writes 0 again.
        recordShowLocationUndo(document, 1);
        reactor->enableForDocument(document);
    } else if (state == 1) {
        recordShowLocationUndo(document, 0);
        if (reactor->isShowing(document)) reactor->disableForDocument(document);
    }
}

void recordShowLocationUndo(KvApDocument* document, uint8_t state) {
    // The handler gets the address of this parameter, so the byte must be written before the call
    // returns.
    writeModuleUndo(KvGeoDocInfo::get(document), ShowMyLocationUndoHandler::instance(), &state);
}
