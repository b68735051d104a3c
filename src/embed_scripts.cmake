# Turns text files (page scripts, migration SQL) into a header of raw string constants, one per
# file, in NAMESPACE, each holding the file's bytes unchanged: link_click.js → link_click_js.
set(body "#pragma once\n// Generated from the files beside the code; do not edit.\n")
string(APPEND body "namespace ${NAMESPACE} {\n")
foreach(script IN LISTS SCRIPTS)
    get_filename_component(name ${script} NAME)
    string(REPLACE "." "_" name ${name})
    string(REPLACE "-" "_" name ${name})
    file(READ ${script} text)
    string(APPEND body "inline constexpr const char* ${name} = R\"vey_script(${text})vey_script\";\n")
endforeach()
string(APPEND body "} // namespace ${NAMESPACE}\n")
file(WRITE ${OUT} "${body}")
