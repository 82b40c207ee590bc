/* A database of the first build, taken back from one made now: what the build that first kept a search
   table lacked, and besides the load that entered a price row last, with its generator. Its procedures and
   triggers of other bodies (those that read the load mark, say) are given their older body beforehand. */
INPUT 'since-mid-history.sql';
ALTER TABLE PRICELIST DROP LOADID;
DROP SEQUENCE GEN_PRICELOAD_ID;
COMMIT;
