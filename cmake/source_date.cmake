# The date of the newest entry of debian/changelog, the release's date:
# MKPAD_SOURCE_DATE as YYYY-MM-DD for the manual pages, and
# MKPAD_SOURCE_DATE_EPOCH in seconds since 1970, so that every package of one
# version carries the same file times wherever and whenever it is built.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog mkpad_trailer
     REGEX "^ -- .*>  " LIMIT_COUNT 1)
if(NOT mkpad_trailer MATCHES
   ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) \\+0000$")
  message(FATAL_ERROR "debian/changelog: no UTC date in the newest entry")
endif()
set(mkpad_day ${CMAKE_MATCH_1})
set(mkpad_year ${CMAKE_MATCH_3})
math(EXPR mkpad_seconds
     "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
set(mkpad_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND mkpad_months ${CMAKE_MATCH_2} mkpad_month)
math(EXPR mkpad_month "${mkpad_month} + 1")
if(mkpad_month LESS 10)
  set(MKPAD_SOURCE_DATE "${mkpad_year}-0${mkpad_month}-${mkpad_day}")
else()
  set(MKPAD_SOURCE_DATE "${mkpad_year}-${mkpad_month}-${mkpad_day}")
endif()
# Days since 1970-01-01 of a date in the proleptic Gregorian calendar, with
# March as the first month so that the leap day ends the year.
set(mkpad_y ${mkpad_year})
if(mkpad_month LESS_EQUAL 2)
  math(EXPR mkpad_y "${mkpad_year} - 1")
endif()
math(EXPR mkpad_era "${mkpad_y} / 400")
math(EXPR mkpad_yoe "${mkpad_y} - ${mkpad_era} * 400")
math(EXPR mkpad_doy
     "(153 * ((${mkpad_month} + 9) % 12) + 2) / 5 + ${mkpad_day} - 1")
math(EXPR mkpad_doe
     "${mkpad_yoe} * 365 + ${mkpad_yoe} / 4 - ${mkpad_yoe} / 100 + ${mkpad_doy}")
math(EXPR MKPAD_SOURCE_DATE_EPOCH
     "(${mkpad_era} * 146097 + ${mkpad_doe} - 719468) * 86400 + ${mkpad_seconds}")
