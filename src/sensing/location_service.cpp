#include "sensing/location_service.h"

// Location sensing is not built yet, so there is never a service to delete.
void destroyLocationService() {}
