// The translation unit the shared precompiled headers of the tests are built for.
