/* A caller of the installed SDK, in C: opens a memory buffer, writes and
 * reads the bytes back. */
#include <morvane.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const unsigned char text[] = "hello";
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(64);
  if (h == NULL) return 1;
  if (MV_Port_Write(h, text, 5, 1000) != 5) return 2;
  if (MV_Port_GetMemoryBufferDataLength(h) != 5) return 3;
  if (memcmp(MV_Port_GetMemoryBufferDataPointer(h), text, 5) != 0) return 4;
  if (MV_Port_Close(h) != 1 || MV_Port_Close(h) != 0) return 5;
  printf("morvane %s ok\n", MV_Library_Version());
  return 0;
}
