// Library-wide exports: the version text and placeholders that earlier
// callers link against.
#include "morvane.h"

extern "C" {

MV_API const char *MV_Library_Version(void) { return "1.0.7.20210819"; }

MV_API void MV_Logger_SetDebugEnabled(int) {}
MV_API void MV_Logger_SetLogToFile(int) {}
MV_API void MV_Port_EnumBleDevice(void) {}
MV_API void MV_Port_EnumBtDevice(void) {}
MV_API void MV_Port_EnumWiFiP2PDevice(void) {}
MV_API void MV_Port_WiFiP2P_Disconnect(void) {}
MV_API int MV_Port_WiFiP2P_Connect(const char *, unsigned int) { return 0; }
MV_API int MV_Port_WiFiP2P_IsConnected(void) { return 0; }

}  // extern "C"
