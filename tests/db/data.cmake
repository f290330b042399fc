# The schema in db/: its generated files, the schema and the demo data on SQLite and MariaDB, ovcreatedb.
ov_add_test(ovschema_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SchemaTest.cpp LIBS ovdbsetup)
add_dependencies(ovschema_test ovcreatedb)
