/* The module's only own translation unit: the plug-in's code comes in whole
   from the core library, which defines FMExternCallProc. */
