// The unit that compiles the build tree's precompiled headers; the other targets reuse them.
