/* The program's module keeps two things in the layers' order, lowest first (core, data, providers, screens,
   app, then the libraries it links in), although its objects are linked in another order
   (module/CMakeLists.txt):
   - its files' static initialisers run layer by layer, as the layers' own libraries run them when a test
     loads them: an initialiser may use what a layer below it made;
   - its read-only data lies layer by layer: the start-up then reads it in fewer places. In the optimised
     builds, the read-only data of the files the start runs lies apart, in .rodata.startup (a fragment
     scripts/link_checking_order.py writes at each link, read before this one). */
SECTIONS {
  .init_array : {
    KEEP(*crtbegin*.o(.init_array))
    KEEP(*tavrin_core_objects.dir/*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    KEEP(*tavrin_data_objects.dir/*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    KEEP(*tavrin_providers_objects.dir/*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    KEEP(*tavrin_screens_objects.dir/*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    KEEP(*tavrin_app_objects.dir/*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
  }
}
INSERT AFTER .fini_array;
SECTIONS {
  .rodata : {
    *tavrin_core_objects.dir/*(.rodata .rodata.*)
    *tavrin_data_objects.dir/*(.rodata .rodata.*)
    *tavrin_providers_objects.dir/*(.rodata .rodata.*)
    *tavrin_screens_objects.dir/*(.rodata .rodata.*)
    *tavrin_app_objects.dir/*(.rodata .rodata.*)
    *(.rodata .rodata.*)
  }
}
INSERT AFTER .gcc_except_table;
