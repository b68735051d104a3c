// The process entry of the program `vey`.

#include "base/launch_command.hpp"
#include "config/build_settings.hpp"
#include "lib/registration.hpp"
#include "lib/startup.hpp"
#include "shell/gtk/gtk_platform.hpp"

extern const vey::embedded_assets vey_ui_assets;

// The build's mark stays in the program file although nothing reads it at run time.
[[gnu::used]] static constexpr const char* build_mark = vey::build_settings::build_mark;

namespace vey {

int process_main(int argc, char** argv) {
    remember_launch(argc, argv);
    return start_routine(program_main);
}

void program_main() {
    run();
}

void run() {
    startup_parts parts;
    parts.assets = vey_ui_assets;
    parts.register_services = register_services;
    parts.make_platform = shell::make_gtk_platform;
    run_with(std::move(parts));
}

} // namespace vey

int main(int argc, char** argv) {
    return vey::process_main(argc, argv);
}
