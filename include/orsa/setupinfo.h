/* setupinfo.h: the C interface of the platform's installation library (setupinfo.so). */
#ifndef ORSA_SETUPINFO_H
#define ORSA_SETUPINFO_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's installed folder, as the installation record names it (the record is the text file
   "<host root>/setup/installation", the host root being $PANEHOST_ROOT or else $HOME/.panehost).
   Read in two calls: *length receives the folder's length in characters (0 when there is no installation);
   with a buffer of at least *length + 1 characters (its capacity given in *length) the folder and a NUL are
   copied. Returns nonzero only when the folder was copied. */
int GetInstalledFolder(wchar_t* buffer, uint32_t* length);

/* Nonzero when the user has administrator rights (here: the environment variable PANEHOST_ELEVATED is "1"). */
int IsAdministrator(void);

#ifdef __cplusplus
}
#endif

#endif
