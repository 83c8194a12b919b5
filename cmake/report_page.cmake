# orchard_add_report_page(TARGET <target>)
#
# Compiles into <target> the desktop's report page "기록 보기": web/report/
# (report.html with report.css and the scripts lumen/web/csv.js, report-data.js,
# report.js and report-page.js put inline, their CSP hashes worked out), reached through
# orchard::report_page::head() and tail() (see orchard_44/progress_report.cpp).
# Once per game target; each target's page is generated in a folder of its own.

function(orchard_add_report_page)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET" "")
  set(dir "${CMAKE_SOURCE_DIR}/web/report")
  set(script "${CMAKE_SOURCE_DIR}/tools/make-report-page.py")
  set(out_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/${arg_TARGET}/report_page_data.cpp")
  set(csv "${CMAKE_SOURCE_DIR}/lumen/web/csv.js")  # the series' CSV reader, which report-data.js reads with
  set(inputs "${dir}/report.html" "${dir}/report.css" "${csv}" "${dir}/report-data.js" "${dir}/report.js"
             "${dir}/report-page.js")
  add_custom_command(
    OUTPUT "${out_cpp}"
    COMMAND "${Python3_EXECUTABLE}" "${script}"
            --html "${dir}/report.html" --css "${dir}/report.css" --out-cpp "${out_cpp}"
            "${csv}" "${dir}/report-data.js" "${dir}/report.js" "${dir}/report-page.js"
    DEPENDS "${script}" ${inputs}
    COMMENT "Making the report page for ${arg_TARGET}"
    VERBATIM)
  target_sources("${arg_TARGET}" PRIVATE "${out_cpp}")
endfunction()
