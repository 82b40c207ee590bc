/* A database of the first build, taken back from one made now: what that build's database/ lacked.
   Its procedures and triggers of other bodies (those that read the load mark, the document-number
   generators or the invoices' files, say) are given their older body beforehand. */

/* The search table of the current price rows, with the triggers that keep it and the walk that reads it. */
DROP PROCEDURE PRICELIST_SEARCH_WALK;
DROP TRIGGER PRICELIST_AIUD_SEARCH;
DROP TRIGGER SUPPLIER_AU_SEARCH;
DROP TABLE PRICELIST_SEARCH;
/* The order lines a price-list search copies. */
DROP TABLE ORDER_BODY_SEARCH;
/* The files the stored invoices were read from. */
DROP TRIGGER NAKL_HEADER_AD_FILES;
DROP TABLE NAKL_FILES;
/* The load that entered a price row last, and its generator. */
ALTER TABLE PRICELIST DROP LOADID;
DROP SEQUENCE GEN_PRICELOAD_ID;
/* The generators of order and invoice numbers. */
DROP SEQUENCE GEN_ORDER_DOCNOM;
DROP SEQUENCE GEN_NAKL_DOCNOM;
COMMIT;
