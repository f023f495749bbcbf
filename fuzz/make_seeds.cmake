# Writes the fuzz seed corpus into OUTPUT: the hand-written seeds from SEEDS,
# the built-in table from TABLE, and a table of more lines than KKal has rows.
# Usage: cmake -DTABLE=table.txt -DSEEDS=dir -DOUTPUT=dir -P make_seeds.cmake
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${OUTPUT}")
configure_file("${TABLE}" "${OUTPUT}/builtin-table.txt" COPYONLY)

# 3600 well-formed rows, ten years apart: the last 100 lines are not stored.
set(rows "")
foreach(i RANGE 0 3599)
    math(EXPR year "1955 - 10 * ${i}")
    math(EXPR age "${i} * 9")
    string(APPEND rows "${year}\t${age}\t${i}\tx\n")
endforeach()
file(WRITE "${OUTPUT}/longer-than-kkal.txt" "${rows}")
file(TOUCH "${OUTPUT}/.stamp")
