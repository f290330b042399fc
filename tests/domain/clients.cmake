# The clients service and the common service shape on real databases.
ov_add_test(domain_clients_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ClientsServiceTest.cpp LIBS ovdomain ovdbsetup)
