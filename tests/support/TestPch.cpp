// The unit that builds the test programs' shared precompiled header (TestPch.h); it holds no code.
