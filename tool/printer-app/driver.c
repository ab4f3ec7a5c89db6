/*
 * Defines one PAPPL driver per receipt width and the callbacks that print a job as 1-bit raster
 * through the SDK. morvaneDriverCallback fills the driver data from the chosen width and installs
 * the callbacks. PAPPL then calls startJob, then for each page startPage, writeLine once per row
 * and endPage, and finally endJob. A JobRaster, allocated in startJob and kept as the job's data,
 * carries the handle, the pending band of inked rows and the count of pending blank rows between
 * these calls; endJob frees it. A job succeeds only when a closing status query shows nothing that
 * stops the printer, and morvaneAutoAdd picks a driver from a device ID.
 */
#include "driver.h"

#include <stdlib.h>
#include <string.h>

#include "device.h"
#include "morvane.h"

// Print heads of 203 dpi; the media are named by their printable width.
typedef struct {
  // Head width in dots, a multiple of 8, since the row stride is dots / 8.
  int dots;
  const char *media;
} ReceiptWidth;

// At 203 dpi, 576 dots are about 72 mm, the printable width in the 80 mm media name; 384 dots give
// 48 mm and 832 give 104 mm.
static const ReceiptWidth kWidths[] = {
    {384, "om_receipt-58_48x200mm"},
    {576, "om_receipt-80_72x200mm"},
    {832, "om_receipt-112_104x200mm"},
};

// Each driver's extension points at its width; morvaneDriverCallback copies it into the printer's
// driver data, where startJob reads it back.
pappl_pr_driver_t morvaneDrivers[] = {
    {"morvane_58mm", "Morvane 58 mm receipt printer",
     "MFG:Morvane;MDL:Receipt Printer 58mm;CMD:ESC/POS;", (void *)&kWidths[0]},
    {"morvane_80mm", "Morvane 80 mm receipt printer",
     "MFG:Morvane;MDL:Receipt Printer 80mm;CMD:ESC/POS;", (void *)&kWidths[1]},
    {"morvane_112mm", "Morvane 112 mm receipt printer",
     "MFG:Morvane;MDL:Receipt Printer 112mm;CMD:ESC/POS;", (void *)&kWidths[2]},
};
const int morvaneDriverCount = (int)(sizeof morvaneDrivers / sizeof morvaneDrivers[0]);

enum {
  kResolution = 203,
  kBandRows = 240,            // rows sent in one raster command
  kConfirmTimeoutMs = 5000,   // the printer's answer to the closing status query
};

// What stops a receipt printer: the job cannot complete while one is set.
static const pappl_preason_t kStoppingReasons =
    PAPPL_PREASON_OFFLINE | PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY |
    PAPPL_PREASON_MEDIA_JAM;
// Media-low is reported to clients but does not stop a job.
static const pappl_preason_t kReportedReasons = kStoppingReasons | PAPPL_PREASON_MEDIA_LOW;

// One job's raster on its way to the printer.
typedef struct {
  MV_HANDLE handle;
  int dots;             // print head width
  int stride;           // bytes of one row sent
  unsigned char *band;  // rows not yet sent
  // The number of rows held in band, never more than kBandRows, because writeLine sends the band
  // as soon as it fills.
  int bandRows;
  int blankRows;        // blank rows not yet fed
  bool pageInked;       // the page has printed something
  bool cutEachPage;
} JobRaster;

// Sets the given reasons, clears the other reported ones and logs the SDK's last error. It always
// returns false so that callers can return its result.
static bool failJob(pappl_job_t *job, pappl_preason_t reasons, const char *what) {
  pappl_printer_t *printer = papplJobGetPrinter(job);
  papplPrinterSetReasons(printer, reasons, kReportedReasons & ~reasons);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s: %s", what, MV_Library_GetLastError());
  return false;
}

static bool sendBand(pappl_job_t *job, JobRaster *raster) {
  if (raster->bandRows == 0) return true;
  const int rows = raster->bandRows;
  // The count is cleared before sending, so a band that fails to send is dropped rather than sent
  // again on the next call.
  raster->bandRows = 0;
  if (MV_Pos_PrintRasterImageFromPixels(raster->handle, raster->band, rows * raster->stride,
                                        raster->dots, rows, raster->stride, 1, 1, 0) != 1) {
    return failJob(job, PAPPL_PREASON_OFFLINE, "Unable to send the raster");
  }
  return true;
}

static bool feedBlank(pappl_job_t *job, JobRaster *raster) {
  if (raster->blankRows == 0) return true;
  const int rows = raster->blankRows;
  raster->blankRows = 0;
  // All pending blank rows are fed in one call.
  if (MV_Pos_FeedDot(raster->handle, rows) != 1) {
    return failJob(job, PAPPL_PREASON_OFFLINE, "Unable to feed the paper");
  }
  return true;
}

static bool cutPaper(pappl_job_t *job, JobRaster *raster) {
  if (MV_Pos_FeedAndHalfCutPaper(raster->handle) != 1) {
    return failJob(job, PAPPL_PREASON_OFFLINE, "Unable to cut the paper");
  }
  return true;
}

static bool startJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  const ReceiptWidth *width = (const ReceiptWidth *)data.extension;
  MV_HANDLE handle = morvaneDeviceHandle(device);
  // A printer with no width extension or no SDK handle cannot be driven here.
  if (!handle || !width) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer is not on a morvane- device.");
    return false;
  }
  // calloc leaves both counts at zero and pageInked false.
  JobRaster *raster = calloc(1, sizeof *raster);
  if (!raster) return false;
  raster->handle = handle;
  raster->dots = width->dots;
  raster->stride = width->dots / 8;
  // One band holds 240 rows: 240 × 72 = 17280 bytes for the 80 mm head.
  raster->band = calloc((size_t)kBandRows, (size_t)raster->stride);
  if (!raster->band) {
    free(raster);
    return false;
  }
  const char *cut = cupsGetOption("cut-after", options->num_vendor, options->vendor);
  // Any value but "job", or no value at all, cuts after each page.
  raster->cutEachPage = !cut || strcmp(cut, "job") != 0;
  papplJobSetData(job, raster);
  return true;
}

static bool startPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
                      unsigned page) {
  (void)options;
  (void)device;
  (void)page;
  JobRaster *raster = papplJobGetData(job);
  raster->bandRows = 0;
  raster->blankRows = 0;
  raster->pageInked = false;
  return true;
}

static bool writeLine(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
                      unsigned y, const unsigned char *line) {
  (void)device;
  (void)y;
  JobRaster *raster = papplJobGetData(job);
  // Columns beyond the head are dropped; a narrower page is padded white.
  size_t bytes = options->header.cupsBytesPerLine;
  // Blankness is judged only on the bytes the head prints; ink beyond the stride is ignored.
  if (bytes > (size_t)raster->stride) bytes = (size_t)raster->stride;
  bool blank = true;
  for (size_t i = 0; i < bytes && blank; i++) blank = line[i] == 0;
  if (blank) {
    // Fed only between inked rows: a receipt is as long as its content, so
    // the blank head (PAPPL centres what it fits) and tail are not fed.
    if (!sendBand(job, raster)) return false;
    // Example: for rows of 10 blank, 3 inked, 5 blank, 2 inked and 20 blank, the first 10 are
    // skipped, the 3 are sent at the first blank row after them and 5 rows are fed. The 2 are sent
    // when the trailing blanks begin, and endPage drops the 20.
    if (raster->pageInked) raster->blankRows++;
    return true;
  }
  if (!feedBlank(job, raster)) return false;
  raster->pageInked = true;
  // The band's next free row; bandRows is below kBandRows here because a full band is sent at
  // once.
  unsigned char *row = raster->band + (size_t)raster->bandRows * (size_t)raster->stride;
  memcpy(row, line, bytes);
  memset(row + bytes, 0, (size_t)raster->stride - bytes);
  if (++raster->bandRows == kBandRows) return sendBand(job, raster);
  return true;
}

static bool endPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
                    unsigned page) {
  (void)options;
  (void)device;
  (void)page;
  JobRaster *raster = papplJobGetData(job);
  // Trailing blank rows are discarded, so the paper stops after the last inked row.
  raster->blankRows = 0;
  if (!sendBand(job, raster)) return false;
  return raster->cutEachPage ? cutPaper(job, raster) : true;
}

static bool endJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device) {
  (void)options;
  (void)device;
  JobRaster *raster = papplJobGetData(job);
  if (!raster) return false;
  // With cut-after=page the last page has already been cut; otherwise the single cut happens here.
  bool ok = raster->cutEachPage || cutPaper(job, raster);
  if (ok) {
    // The job is done only when the printer says it can print: a paper end
    // or an open cover keeps what was sent waiting in it.
    const pappl_preason_t reasons = morvaneDeviceQueryReasons(raster->handle, kConfirmTimeoutMs);
    // The reasons found replace the reported set, so a reason left by an earlier failure is
    // cleared once the printer no longer reports it.
    papplPrinterSetReasons(papplJobGetPrinter(job), reasons, kReportedReasons & ~reasons);
    if (reasons & kStoppingReasons) {
      // The message names the first stopping reason in the order paper end, cover open, cutter
      // error. Offline alone, including a zero answer to the query, is logged as no answer.
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer did not confirm the job (%s).",
                  (reasons & PAPPL_PREASON_MEDIA_EMPTY)   ? "paper end"
                  : (reasons & PAPPL_PREASON_COVER_OPEN) ? "cover open"
                  : (reasons & PAPPL_PREASON_MEDIA_JAM)  ? "cutter error"
                                                         : "no answer");
      ok = false;
    }
  }
  // The memory is freed on every path, so the job keeps no data even after a failed cut or status
  // check.
  free(raster->band);
  free(raster);
  papplJobSetData(job, NULL);
  return ok;
}

static void identify(pappl_printer_t *printer, pappl_identify_actions_t actions,
                     const char *message) {
  (void)actions;
  (void)message;
  // The device is opened only for the beep; without an SDK handle nothing sounds.
  pappl_device_t *device = papplPrinterOpenDevice(printer);
  if (!device) return;
  MV_HANDLE handle = morvaneDeviceHandle(device);
  if (handle) MV_Pos_Beep(handle, 1, 200);
  papplPrinterCloseDevice(printer);
}

static bool status(pappl_printer_t *printer) {
  // The paper roll is the one supply; its level is unknown until the
  // printer reports a paper end or near end.
  pappl_supply_t paper;
  // The supply is created only when the printer has none yet; later calls leave PAPPL's record as
  // it is.
  if (papplPrinterGetSupplies(printer, 1, &paper) == 0) {
    memset(&paper, 0, sizeof paper);
    paper.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    papplCopyString(paper.description, "Paper roll", sizeof paper.description);
    paper.is_consumed = true;
    paper.level = -1;
    paper.type = PAPPL_SUPPLY_TYPE_OTHER;
    papplPrinterSetSupplies(printer, 1, &paper);
  }
  return true;
}

static void addKeywords(ipp_t *attrs, const char *name, int count, const char *const *values) {
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), name, count, NULL,
                values);
}

bool morvaneDriverCallback(pappl_system_t *system, const char *driver_name,
                           const char *device_uri, const char *device_id,
                           pappl_pr_driver_data_t *data, ipp_t **attrs, void *cbdata) {
  (void)system;
  (void)device_uri;
  (void)device_id;
  (void)cbdata;
  const ReceiptWidth *width = NULL;
  // The driver names are distinct, so at most one entry matches; an unknown name returns false.
  for (int i = 0; i < morvaneDriverCount; i++) {
    if (strcmp(driver_name, morvaneDrivers[i].name) == 0) {
      width = morvaneDrivers[i].extension;
      papplCopyString(data->make_and_model, morvaneDrivers[i].description,
                      sizeof data->make_and_model);
    }
  }
  if (!width) return false;

  data->extension = (void *)width;
  data->identify_cb = identify;
  data->rendjob_cb = endJob;
  data->rendpage_cb = endPage;
  data->rstartjob_cb = startJob;
  data->rstartpage_cb = startPage;
  data->rwriteline_cb = writeLine;
  data->status_cb = status;
  data->format = NULL;
  data->ppm = 10;
  data->kind = PAPPL_KIND_RECEIPT;
  data->has_supplies = true;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_FIT;  // a receipt loses nothing to cropping
  // PAPPL dithers whatever comes to the 1-bit rows the head prints.
  data->raster_types =
      PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  // writeLine copies each row as dots / 8 bytes, which holds only for 1-bit rows.
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_BLACK_1;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = kResolution;
  data->x_default = data->y_default = kResolution;
  data->left_right = 0;
  data->bottom_top = 0;
  data->num_media = 1;
  // Each driver offers only its own width's media, which is also made the default and the ready
  // media below.
  data->media[0] = width->media;
  data->num_source = 1;
  data->source[0] = "main-roll";
  papplCopyString(data->media_default.size_name, width->media,
                  sizeof data->media_default.size_name);
  pwg_media_t *pwg = pwgMediaForPWG(width->media);
  // Sizes are set only when pwgMediaForPWG recognises the name.
  if (pwg) {
    data->media_default.size_width = pwg->width;
    data->media_default.size_length = pwg->length;
  }
  papplCopyString(data->media_default.source, "main-roll", sizeof data->media_default.source);
  papplCopyString(data->media_default.type, "continuous", sizeof data->media_default.type);
  data->media_default.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->media_ready[0] = data->media_default;
  data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->num_type = 1;
  data->type[0] = "continuous";
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;
  data->num_vendor = 1;
  // This is the vendor option startJob reads through cupsGetOption.
  data->vendor[0] = "cut-after";

  // What PAPPL 1.3 leaves to the application and IPP Everywhere asks for.
  *attrs = ippNew();
  static const char *const kCut[] = {"page", "job"};
  addKeywords(*attrs, "cut-after-supported", 2, kCut);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "cut-after-default", NULL,
               "page");
  static const char *const kOverrides[] = {"document-number", "pages"};
  addKeywords(*attrs, "overrides-supported", 2, kOverrides);
  static const char *const kIntent[] = {"auto"};
  addKeywords(*attrs, "print-rendering-intent-supported", 1, kIntent);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "print-rendering-intent-default", NULL, "auto");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "pwg-raster-document-sheet-back", NULL, "normal");
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  return true;
}

const char *morvaneAutoAdd(const char *device_info, const char *device_uri,
                           const char *device_id, void *data) {
  (void)device_info;
  (void)device_uri;
  (void)data;
  if (!device_id) return NULL;
  for (int i = 0; i < morvaneDriverCount; i++) {
    // Skipping "MFG:Morvane;" compares from the model on: an ID that contains "MDL:Receipt Printer
    // 58mm;CMD:ESC/POS;" picks morvane_58mm, whatever its maker field says.
    if (strstr(device_id, morvaneDrivers[i].device_id + strlen("MFG:Morvane;"))) {
      return morvaneDrivers[i].name;
    }
  }
  // A Morvane printer that does not name its width gets the common 80 mm.
  return strstr(device_id, "MFG:Morvane;") ? morvaneDrivers[1].name : NULL;
}
