// The receipt printer drivers of morvane-printer-app: 1-bit raster through
// the SDK, one driver per paper width.
#ifndef MORVANE_PRINTER_APP_DRIVER_H
#define MORVANE_PRINTER_APP_DRIVER_H

#include <pappl/pappl.h>

extern pappl_pr_driver_t morvaneDrivers[];
extern const int morvaneDriverCount;

bool morvaneDriverCallback(pappl_system_t *system, const char *driver_name,
                           const char *device_uri, const char *device_id,
                           pappl_pr_driver_data_t *data, ipp_t **attrs, void *cbdata);

const char *morvaneAutoAdd(const char *device_info, const char *device_uri,
                           const char *device_id, void *data);

#endif
