# The document store and the documents service on real databases.
ov_add_test(domain_documents_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DocumentStoreTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DocumentsServiceTest.cpp
  LIBS ovdomain ovdbsetup ZLIB::ZLIB)
