#ifndef TRELVO_CONFIG_H
#define TRELVO_CONFIG_H

/// Marks a class or function of the public boundary as exported from libTrelvoSDK.
#if defined(__GNUC__)
#define TRELVO_API __attribute__((visibility("default")))
#else
#define TRELVO_API
#endif

#endif
