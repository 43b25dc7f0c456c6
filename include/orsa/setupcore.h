/* setupcore.h: the C interface of the platform's installer library (setupcore.so). */
#ifndef ORSA_SETUPCORE_H
#define ORSA_SETUPCORE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when a platform installation exists: the installation record names a folder that exists. */
int ORSA_INST_IsPreviousOrsaExist(void);

#ifdef __cplusplus
}
#endif

#endif
