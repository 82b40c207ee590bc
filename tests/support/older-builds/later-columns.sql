/* Columns a later build added, each with a default: one in the middle of its table, written by the
   triggers that give every point its code rows; one at the end of its table, kept by a trigger and
   written by a procedure. Those objects are given their older body beforehand. */
ALTER TABLE POINTSCODE DROP CODE2;
ALTER TABLE NAKL_HEADER DROP NSUM;
COMMIT;
