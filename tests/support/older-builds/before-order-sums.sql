/* A database of the build before the order parts kept their amount, taken back from one made now: the
   amount's column, the trigger that keeps it and the procedure that sums a part. */
DROP TRIGGER ORDER_BODY_AIUD_SUM;
DROP PROCEDURE ORDER_PART_SUM;
ALTER TABLE ORDER_HEADER DROP ORDERSUM;
COMMIT;
