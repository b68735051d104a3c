#pragma once

// The program's decision on how its web view paints (config/painting.hpp), for peers written in
// C, so that a peer window measured against the program paints the way the program does. Any
// thread.

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the program's web view paints on the CPU in this process's environment on this
// machine, 0 when it composites with GL. `test_painting` is read as the automation build reads
// VEY_TEST_PAINTING ("cpu" or "gl"); null when the switch is not set.
int vey_web_view_paints_on_cpu(const char* test_painting);

#ifdef __cplusplus
}
#endif
