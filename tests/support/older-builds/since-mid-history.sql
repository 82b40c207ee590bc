/* What the database/ of the build that first kept a search table of the current price rows lacked, taken
   away from a database made now: the search table as it is now, with the triggers that keep it and the walk
   that reads it; the order lines a search copies; the files the stored invoices were read from; the
   generators of order and invoice numbers; the search table's word index. The procedures that use them are
   given their older body beforehand. */
INPUT 'before-word-index.sql';
DROP PROCEDURE PRICELIST_SEARCH_BOUND;
DROP PROCEDURE PRICELIST_SEARCH_WALK;
DROP PROCEDURE PRICELIST_SEARCH_NULLS;
DROP TRIGGER PRICELIST_AIUD_SEARCH;
DROP TRIGGER SUPPLIER_AU_SEARCH;
DROP TABLE PRICELIST_SEARCH;
DROP TABLE ORDER_BODY_SEARCH;
DROP TRIGGER NAKL_HEADER_AD_FILES;
DROP TABLE NAKL_FILES;
DROP SEQUENCE GEN_ORDER_DOCNOM;
DROP SEQUENCE GEN_NAKL_DOCNOM;
COMMIT;
