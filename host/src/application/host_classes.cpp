// Every class the host itself defines, known to every fresh host.

#include "draxel/context_menus.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/geo_map.h"
#include "draxel/db_line.h"
#include "draxel/geo_marker.h"
#include "draxel/gi.h"
#include "draxel/host_app.h"
#include "draxel/layout.h"
#include "draxel/sortents.h"
#include "draxel/symbol_tables.h"
#include "application_internal.h"

using namespace draxel_host;

std::vector<KvRxClass*> draxel_host::hostClasses() {
    return {KvRxObject::desc(),     KvRxDynamicLinker::desc(), KvDbObject::desc(),
            KvDbEntity::desc(),     KvDbBlockTableRecord::desc(), KvDbDictionary::desc(),
            KvDbGeoData::desc(),    KvEditorReactor::desc(),   KvEditorReactor2::desc(),
            KvEditorReactor3::desc(), KvApDocManagerReactor::desc(), KvGiDrawable::desc(),
            KvEdInputPointMonitor::desc(), KvDbSortentsTable::desc(),
            KvDbLayout::desc(), KvDbViewport::desc(), KvDbViewportTableRecord::desc(), KvDbVXTableRecord::desc(),
            KvDbLine::desc(),       KvEdUIContext::desc(),
            KvDbSymbolTableRecord::desc(), KvDbLayerTableRecord::desc(), KvDbTextStyleTableRecord::desc(),
            KvDbSymbolTable::desc(), KvDbLayerTable::desc(), KvDbTextStyleTable::desc(),
            KvDbMText::desc(), KvDbGeoPositionMarker::desc()};
}
