#pragma once

/* The texture sink handed to the core as a pointer: the core asks for a BGRA buffer of the frame
   size, writes into it from any thread and presents it. A null buffer means: drop this frame. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VarnoTextureSink
{
    void* ctx;
    /* Returns a buffer of height rows of *stride bytes, or null (closed sink, bad size). */
    uint8_t* (*acquire)(void* ctx, int32_t width, int32_t height, int32_t* stride);
    /* The buffer acquired last by this thread is complete. */
    void (*present)(void* ctx);
} VarnoTextureSink;

#ifdef __cplusplus
}
#endif
