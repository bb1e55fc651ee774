/* The C interface of the launcher's native terminal library, a tiny shared
   object that the launcher embeds, extracts into its cache directory and
   loads at run time. Kept in C so that the object needs only the C library. */
#ifndef VANTLE_RPC_TERMLIB_TERMLIB_H
#define VANTLE_RPC_TERMLIB_TERMLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name under which the loader looks the size call up. */
#define VANTLE_TERMLIB_GET_SIZE_SYMBOL "vantle_termlib_get_size"

/* Stores the size of the terminal on standard output (columns, rows) and
   returns 0; returns the errno value of the failed query otherwise, leaving
   both outputs unchanged. */
int vantle_termlib_get_size(int32_t* width, int32_t* height);

typedef int (*vantle_termlib_get_size_fn)(int32_t* width, int32_t* height);

#ifdef __cplusplus
}
#endif

#endif
