# Fails when a source includes a header of a layer it may not depend on. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -P cmake/CheckLayers.cmake
#
# Each rule: folder | the folders (include prefixes, comma-separated) its sources may include |
# the system headers (prefixes) they may not include. A source belongs to the longest folder
# that holds it.
set(rules
  "analysis|analysis/|<cairo,<pango,<glib,<gtk/,<gdk/"
  "platform/text|platform/text/|<cairo,<pango,<glib,<gtk/,<gdk/"
  "platform/owners|platform/owners/|<gtk/,<gdk/"
  "platform/win|platform/win/,platform/text/,platform/owners/|<gtk/,<gdk/"
  # The kit loads pictures without a drawing library; only drawing a picture uses cairo.
  "platform/imaging|platform/imaging/,platform/text/,platform/owners/|<gtk/,<gdk/,<pango,<cairo"
  "platform/imaging/ximage_draw|platform/imaging/,platform/text/,platform/owners/|<gtk/,<gdk/,<pango"
  "platform/toolkit|platform/toolkit/,platform/win/,platform/text/,platform/owners/|<gtk/,<gdk/"
  "platform/host/headless|platform/host/headless/,platform/win/,platform/text/,platform/owners/|<gtk/,<gdk/"
  "platform/host/gtk|platform/host/gtk/,platform/win/,platform/text/,platform/owners/|-"
  "res|res/|<cairo,<pango,<glib,<gtk/,<gdk/"
  "ui|ui/,platform/toolkit/,platform/win/,platform/imaging/,platform/text/,platform/owners/,analysis/,res/|<gtk/,<gdk/,<glib"
  # The batch program links neither the window system nor GTK.
  "app/quenmoor_info.cpp|app/info_report.h,app/info_walk.h,app/info_jobs.h,analysis/,platform/imaging/,platform/text/,platform/owners/|<gtk/,<gdk/"
  "app/info_report|app/info_report.h,analysis/,platform/imaging/,platform/text/,platform/owners/|<gtk/,<gdk/,<cairo"
  "app/info_walk|app/info_walk.h,analysis/,platform/imaging/,platform/text/,platform/owners/|<gtk/,<gdk/,<cairo"
  "app/info_jobs|app/info_jobs.h,analysis/,platform/imaging/,platform/text/,platform/owners/|<gtk/,<gdk/,<cairo"
  "app|app/,ui/,platform/,analysis/,res/|-")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/analysis/*.[ch]* ${SOURCE_DIR}/platform/*.[ch]* ${SOURCE_DIR}/res/*.[ch]*
  ${SOURCE_DIR}/ui/*.[ch]* ${SOURCE_DIR}/app/*.[ch]*)
foreach(source ${sources})
  if(NOT source MATCHES "\\.(h|cpp)$")
    continue()
  endif()
  # The longest rule folder that holds the source.
  set(best "")
  set(bestLength 0)
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    string(LENGTH "${folder}" length)
    string(FIND "${source}" "${folder}" at)
    if(at EQUAL 0 AND length GREATER bestLength)
      set(best "${rule}")
      set(bestLength ${length})
    endif()
  endforeach()
  if(best STREQUAL "")
    list(APPEND violations "${source}: in no layer of the table")
    continue()
  endif()
  string(REPLACE "|" ";" parts "${best}")
  list(GET parts 1 allowed)
  list(GET parts 2 forbidden)
  string(REPLACE "," ";" allowed "${allowed}")
  string(REPLACE "," ";" forbidden "${forbidden}")
  math(EXPR checked "${checked} + 1")

  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header MATCHES "/")
        continue()  # a header next to the source
      endif()
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        list(APPEND violations "${source}: includes \"${header}\"")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*(<[^>]+>)")
      set(header "${CMAKE_MATCH_1}")
      foreach(prefix ${forbidden})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND violations "${source}: includes ${header}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes across layers:\n  ${text}")
endif()
message(STATUS "${checked} sources keep to their layers")
