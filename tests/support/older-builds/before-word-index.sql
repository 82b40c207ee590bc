/* A database of the build before the search table had its word index, taken back from one made now: the
   words of the names with their endings and the names no longer had, the triggers that keep them and the
   procedures those call, and the walk in the order of the names. CLEAR_DB, which reads them, is given its
   older body beforehand. */
INPUT 'before-order-sums.sql';
DROP PROCEDURE PRICELIST_NAME_WALK;
DROP TRIGGER PRICELIST_SEARCH_AIUD_NAMES;
DROP TRIGGER PLSEARCH_NAMES_AI_ENDINGS;
DROP TABLE PRICELIST_SEARCH_NAMES;
DROP TABLE PRICELIST_SEARCH_UNUSED;
DROP TABLE PRICELIST_SEARCH_ENDINGS;
DROP PROCEDURE PRICELIST_NAME_WORDS;
DROP PROCEDURE PRICELIST_WORD_ENDINGS;
COMMIT;
